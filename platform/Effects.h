#pragma once

// Effects a test cannot watch on a real desktop go through here: modal
// message boxes, the beep, handing a file or URL to the desktop, and the
// running system's name. Tests install a RecordingEffects.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

class Effects {
public:
    virtual ~Effects() = default;
    // A modal message box with one OK button; returns when the user closed it.
    virtual void msgBox(const QString& text) = 0;
    // The same box with the system's question icon.
    virtual void questionBox(const QString& text) { msgBox(text); }
    virtual void beep() = 0;
    // Open a file or URL with the desktop's default program; true when handed over.
    virtual bool openWithDesktop(const QUrl& url) = 0;
};

Effects& effects();
// nullptr restores the real desktop effects. The caller keeps ownership.
void setEffects(Effects* e);
// What setEffects installed (nullptr: the desktop's).
Effects* installedEffects();

// Shorthands used throughout the program.
inline void MsgBox(const QString& text) { effects().msgBox(text); }
inline void Beep() { effects().beep(); }

// Hands url to the desktop. When the desktop takes nothing (no application is
// set to open that kind of file or address), a box names the file or address
// and says so: a command that opens something outside never fails in silence.
// True when handed over.
bool OpenWithDesktop(const QUrl& url);
// The box's text for url.
QString notOpenedText(const QUrl& url);

// Records instead of acting; message boxes return at once.
class RecordingEffects : public Effects {
public:
    void msgBox(const QString& text) override
    {
        messages << text;
        events << "msgbox:" + text;
    }
    void questionBox(const QString& text) override
    {
        messages << text;
        events << "questionbox:" + text;
    }
    void beep() override
    {
        ++beeps;
        events << QStringLiteral("beep");
    }
    bool openWithDesktop(const QUrl& url) override
    {
        opened << url;
        events << "open:" + url.toString();
        return openResult;
    }

    QStringList messages;
    QStringList events;  // every effect in order
    QList<QUrl> opened;
    int beeps = 0;
    bool openResult = true;
};

// Installs e for one scope, then puts back whatever was installed before.
class ScopedEffects {
public:
    explicit ScopedEffects(Effects& e) : m_previous(installedEffects()) { setEffects(&e); }
    ~ScopedEffects() { setEffects(m_previous); }
    ScopedEffects(const ScopedEffects&) = delete;
    ScopedEffects& operator=(const ScopedEffects&) = delete;

private:
    Effects* m_previous;
};

}  // namespace platform
