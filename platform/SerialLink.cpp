#include "platform/SerialLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// The framework's rate indexes, kept so stored settings and callers keep
// their meaning. Rates the kernel has no constant for map to 0 (refused).
struct Rate {
    int bitsPerSecond;
    speed_t constant;
};
constexpr Rate kRates[] = {
    {300, B300},     {600, B600},     {1200, B1200},     {1800, B1800},     {2400, B2400},   {3600, 0},
    {4800, B4800},   {7200, 0},       {9600, B9600},     {14400, 0},        {19200, B19200}, {28800, 0},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};
constexpr int kRateCount = int(sizeof(kRates) / sizeof(kRates[0]));

speed_t speedConstant(int rateIndex)
{
    return (rateIndex >= 0 && rateIndex < kRateCount) ? kRates[rateIndex].constant : 0;
}

// A write that the peer does not drain for this long counts as failed, so a
// stuck device cannot hang the program for ever.
constexpr int kWriteStallMs = 5000;

// Why an open failed, in the system's words, with what the user can do about the usual causes.
QString openFailure(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return QStringLiteral("Permission denied: add your user to the dialout group");
    case EBUSY:
    case EWOULDBLOCK:
        return QStringLiteral("Device or resource busy: another program holds the port");
    case ENOTTY:
        return QStringLiteral("Not a serial port");
    default:
        return QString::fromLocal8Bit(std::strerror(err));
    }
}

bool isGoneError(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EBADF; }

std::function<QStringList()> g_lister;

bool ttySHasHardware(const QString& name)
{
    // Legacy 8250 entries exist for every possible port; only those with a
    // UART behind them report a non-zero type.
    const QString base = "/sys/class/tty/" + name;
    if (!QFileInfo::exists(base + "/device"))
        return false;
    QFile type(base + "/type");
    if (type.open(QIODevice::ReadOnly)) {
        const QByteArray t = type.readAll().trimmed();
        return !t.isEmpty() && t != "0";
    }
    return true;
}

QStringList systemSerialPorts()
{
    QStringList ports;
    const QDir dev("/dev");
    auto sorted = [](QStringList names) {
        // ttyUSB2 before ttyUSB10.
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        return names;
    };
    for (const QString& n : sorted(dev.entryList({"ttyS*"}, QDir::System)))
        if (ttySHasHardware(n))
            ports << "/dev/" + n;
    for (const char* pattern : {"ttyUSB*", "ttyACM*"})
        for (const QString& n : sorted(dev.entryList({pattern}, QDir::System)))
            ports << "/dev/" + n;
    const QDir byId("/dev/serial/by-id");
    for (const QString& n : byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        ports << byId.filePath(n);
    return ports;
}

}  // namespace

struct SerialLink::Saved {
    termios tio;
};

SerialLink::SerialLink(QObject* parent) : QObject(parent) {}

SerialLink::~SerialLink() { Close(); }

int SerialLink::bitsPerSecond(int rateIndex)
{
    return (rateIndex >= 0 && rateIndex < kRateCount && kRates[rateIndex].constant) ? kRates[rateIndex].bitsPerSecond
                                                                                    : 0;
}

bool SerialLink::Open()
{
    Close();
    m_error.clear();
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("no serial port chosen");
        return false;
    }
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_error = openFailure(errno);
        return false;
    }
    termios old{};
    if (!isatty(fd) || tcgetattr(fd, &old) != 0) {
        m_error = openFailure(ENOTTY);
        ::close(fd);
        return false;
    }
    // Another program (a modem manager, a second copy of this one) must not
    // write into a firmware load. TIOCEXCL does not stop a privileged one;
    // the lock is what programs that open serial ports take to say they hold it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        m_error = openFailure(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_saved = new Saved{old};
    if (!applySettings()) {
        const QString why = m_error;
        Close();
        m_error = why;
        return false;
    }
    setRequestToSend(m_rts);
    tcflush(m_fd, TCIFLUSH);
    m_input.clear();
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
    return true;
}

void SerialLink::Close()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        if (m_saved)
            tcsetattr(m_fd, TCSANOW, &m_saved->tio);
        // The exclusive flag belongs to the tty, not to this descriptor: clear
        // it, or a device still held open elsewhere refuses the next open.
        ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        m_fd = -1;
    }
    delete m_saved;
    m_saved = nullptr;
    m_input.clear();
}

bool SerialLink::applySettings()
{
    const speed_t speed = speedConstant(m_rateIndex);
    if (!speed) {
        m_error = QStringLiteral("unsupported line speed (rate index %1)").arg(m_rateIndex);
        return false;
    }
    termios t{};
    if (tcgetattr(m_fd, &t) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    // Drain first so a speed change never garbles bytes still going out.
    if (tcsetattr(m_fd, TCSADRAIN, &t) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // tcsetattr succeeds when any one change took; check that all of them did.
    termios back{};
    if (tcgetattr(m_fd, &back) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const tcflag_t cmask = CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD;
    const tcflag_t imask = IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK;
    if ((back.c_cflag & cmask) != (t.c_cflag & cmask) || (back.c_iflag & imask) != (t.c_iflag & imask) ||
        (back.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) != 0 || (back.c_oflag & OPOST) != 0 ||
        cfgetispeed(&back) != speed || cfgetospeed(&back) != speed) {
        m_error = QStringLiteral("the device did not take the line settings");
        return false;
    }
    return true;
}

void SerialLink::setBaud(int rateIndex)
{
    m_rateIndex = rateIndex;
    if (m_fd >= 0 && !applySettings())
        qWarning("SerialLink: %s", qPrintable(m_error));
}

void SerialLink::Reset()
{
    // Re-applies the settings only: toggling DTR/RTS or sending a break could
    // restart the module.
    if (m_fd >= 0)
        applySettings();
}

void SerialLink::setRequestToSend(bool on)
{
    m_rts = on;
    if (m_fd < 0)
        return;
    int bit = TIOCM_RTS;
    // Pseudo-terminals have no modem lines; their refusal is harmless.
    ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}

bool SerialLink::Write(const QByteArray& bytes)
{
    if (m_fd < 0)
        return false;
    qsizetype done = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            lastProgress = std::chrono::steady_clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (isGoneError(errno))
                deviceLost();
            return false;
        }
        const auto stalled =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastProgress);
        if (stalled.count() >= kWriteStallMs)
            return false;
        pollfd p{m_fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, int(kWriteStallMs - stalled.count()));
        if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) {
            deviceLost();
            return false;
        }
    }
    return true;
}

bool SerialLink::pullFromDevice()
{
    if (m_fd < 0)
        return false;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n > 0) {
            m_input.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0 && isGoneError(errno)) {
            deviceLost();
            return false;
        }
        if (n == 0) {
            // No data with VMIN 0 is normal; a hang-up also reads 0.
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                deviceLost();
                return false;
            }
            return true;
        }
        return true;
    }
}

void SerialLink::deviceLost()
{
    m_error = QStringLiteral("the serial device went away");
    const QByteArray keep = m_input;
    Close();
    // Bytes that arrived before the loss can still be read.
    m_input = keep;
    emit lost();
}

void SerialLink::onReadable()
{
    const qsizetype before = m_input.size();
    pullFromDevice();
    // One signal per arrival; bytes nobody reads stay for the next one.
    if (m_input.size() > before)
        emit DataAvailable();
}

bool SerialLink::hasInput()
{
    if (m_input.isEmpty())
        pullFromDevice();
    return !m_input.isEmpty();
}

QByteArray SerialLink::Read(int n)
{
    if (n <= 0)
        return {};
    if (m_input.size() < n)
        pullFromDevice();
    const QByteArray out = m_input.left(n);
    m_input.remove(0, out.size());
    return out;
}

QByteArray SerialLink::ReadAll()
{
    pullFromDevice();
    QByteArray out;
    out.swap(m_input);
    return out;
}

void SerialLink::Flush()
{
    // Input only: dropping output could cut a firmware block in half.
    m_input.clear();
    if (m_fd >= 0)
        tcflush(m_fd, TCIFLUSH);
}

QStringList serialPortList(const QString& savedPath)
{
    QStringList ports = g_lister ? g_lister() : systemSerialPorts();
    if (!savedPath.isEmpty() && !ports.contains(savedPath) && QFileInfo::exists(savedPath))
        ports << savedPath;
    return ports;
}

void setSerialPortLister(std::function<QStringList()> lister) { g_lister = std::move(lister); }

}  // namespace platform
