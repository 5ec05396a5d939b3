#pragma once

// The serial link on POSIX termios: raw 8N1, no flow control, exclusive,
// non-blocking. Write hands every byte to the kernel before it returns; Read
// and ReadAll return what arrived, also while the thread slept; Flush drops
// unread input only; DataAvailable fires once per arrival and leaves unread
// bytes buffered for the next one.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QSocketNotifier;

namespace platform {

// What the device protocol needs of a link; tests put a scripted link in its place.
class ByteLink {
public:
    virtual ~ByteLink() = default;
    virtual bool Write(const QByteArray& bytes) = 0;
    // Up to n bytes already received (empty when none).
    virtual QByteArray Read(int n) = 0;
    virtual QByteArray ReadAll() = 0;
    // Discards received bytes not yet read; never pending output.
    virtual void Flush() = 0;
    // Rate index as the program's tables give it: 8 = 9600, 12 = 38400 bit/s.
    virtual void setBaud(int rateIndex) = 0;
    virtual int Baud() const = 0;
    // Re-applies the current settings; no line toggles, no break.
    virtual void Reset() = 0;
    // True when received bytes wait to be read (consumes nothing). Lets a
    // polling wait end as soon as its byte is there instead of at the next pass.
    virtual bool hasInput() = 0;
    // A descriptor that polls readable when input arrives, so a wait can
    // sleep until then; -1 when the link has none.
    virtual int descriptor() const { return -1; }
    // False once the device went away or was closed: nothing will pass
    // until it is opened again, so a wait for an answer can end at once.
    virtual bool isOpen() const { return true; }
};

class SerialLink : public QObject, public ByteLink {
    Q_OBJECT
public:
    explicit SerialLink(QObject* parent = nullptr);
    ~SerialLink() override;

    // The device path to open ("/dev/ttyUSB0").
    void setSerialPort(const QString& path) { m_path = path; }
    QString SerialPort() const { return m_path; }

    bool Open();
    void Close();
    bool isOpen() const override { return m_fd >= 0; }
    // Why the last Open failed, in the system's words ("Not a serial port",
    // "Permission denied: add your user to the dialout group", ...).
    QString lastError() const { return m_error; }

    bool Write(const QByteArray& bytes) override;
    QByteArray Read(int n) override;
    QByteArray ReadAll() override;
    void Flush() override;
    void setBaud(int rateIndex) override;
    int Baud() const override { return m_rateIndex; }
    void Reset() override;
    bool hasInput() override;
    int descriptor() const override { return m_fd; }
    void setRequestToSend(bool on);

    // Bit/s of a rate index (0 when unknown).
    static int bitsPerSecond(int rateIndex);

signals:
    void DataAvailable();
    // The device went away (unplugged); the link is closed.
    void lost();

private:
    void onReadable();
    // Moves what the device holds into m_input; false when the device is gone
    // (the link is then closed and lost() emitted).
    bool pullFromDevice();
    bool applySettings();
    void deviceLost();

    QString m_path;
    QString m_error;
    int m_fd = -1;
    int m_rateIndex = 12;
    bool m_rts = false;
    QByteArray m_input;
    QSocketNotifier* m_notifier = nullptr;
    struct Saved;
    Saved* m_saved = nullptr;
};

// The system's serial ports by device path, plus a saved path that exists but
// is not listed (a udev link, a pseudo-terminal). Tests replace the lister.
QStringList serialPortList(const QString& savedPath = QString());
void setSerialPortLister(std::function<QStringList()> lister);

}  // namespace platform
