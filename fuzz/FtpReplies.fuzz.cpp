// What an FTP server sends: reply lines read by the wire helpers (codes,
// filters, 227, 257, plain names) and fed to the step driver as a logon
// would receive them, in whatever pieces the bytes arrive.

#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPStatusClass.h"
#include "ftp/core/FTPWire.h"
#include "fuzz/support/FuzzSupport.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstdlib>
#include <memory>

namespace {

// Status reports go nowhere: the real ones let events run, which would make
// a run depend on timing.
class QuietStatus : public FTPStatusClass {
public:
    using FTPStatusClass::FTPStatusClass;
    void Error_FTP(const QString&) override {}
    void Progress_FTP(qint64) override {}
    void Successful_FTP(const QString&) override {}
    void Response_FTP(const QString&) override {}
    void Status_FTP(const QString&) override {}
};

void checkWireHelpers(const QString& line)
{
    const int code = ftp::replyCode(line);
    if (code < 0 || code > 999'999'999)
        std::abort();
    (void)ftp::passesBlankFilter(line);
    (void)ftp::passesNotHyphenFilter(line);
    (void)ftp::passivePortLoose(line);
    if (const auto port = ftp::passivePort(line); port && *port == 0)
        std::abort();
    (void)ftp::passiveAddressText(line);
    // A doubled quote stands for one: the path is never longer than the line.
    if (ftp::quotedPath(line).size() >= line.size() && !line.isEmpty())
        std::abort();
    if (ftp::isPlainName(line) && (line.contains(QLatin1Char('/')) || line == QLatin1String("..")))
        std::abort();
    (void)ftp::isSafeCommandText(line);
}

// UTF-8 reading loses nothing: each byte that is no part of a character
// comes back from its stand-in, every other character from its UTF-8, and
// nothing of it is left unshown in a log line.
void checkUtf8Reading(const QByteArray& bytes)
{
    const QString text = ftp::decode(ftp::ServerEncoding::Utf8, bytes);
    QByteArray back;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0xDC80 && u <= 0xDCFF) {
            back += char(u - 0xDC00);
        } else if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            back += text.mid(i, 2).toUtf8();
            ++i;
        } else {
            back += QString(text[i]).toUtf8();
        }
    }
    if (back != bytes)
        std::abort();
    // Sound UTF-8 is shown as it is (line ends aside).
    if (QByteArrayView(bytes).isValidUtf8() && ftp::shownText(text) != text)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    checkUtf8Reading(bytes);
    for (const QByteArray& line : bytes.split('\n')) {
        QByteArray l = line;
        if (l.endsWith('\r'))
            l.chop(1);
        checkWireHelpers(QString::fromLatin1(l));
    }

    {
        // The first byte sets the size of the pieces the bytes arrive in.
        fuzzsupport::Input in(data, size);
        const int piece = 1 + in.byte() % 64;
        const QByteArray rest = in.rest();
        FTPSessionClass session;
        session.SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("anonymous"), QStringLiteral("pw@"));
        // A port nobody listens on; the connection's outcome is never
        // delivered, as no events run while the lines are fed.
        session.CommandPort = 1;
        session.FTPStatusInstance = std::make_unique<QuietStatus>(&session);
        session.Logon();
        for (qsizetype at = 0; at < rest.size() && session.operationRunning(); at += piece) {
            session.takeControlBytes(rest.mid(at, piece));
            while (session.operationRunning() && session.hasCompleteLine())
                session.ParseCommandBuffer();
            if (session.Buffer.size() > ftp::kMaxReplyBytes + piece)
                std::abort();
        }
    }
    // The sockets of the session are deleted later; without an event loop
    // they would pile up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
