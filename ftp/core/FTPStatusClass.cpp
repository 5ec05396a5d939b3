#include "ftp/core/FTPStatusClass.h"

#include "core/Globals.h"
#include "ftp/core/FTP.h"
#include "ftp/core/FTPWire.h"
#include "platform/Text.h"

using platform::ieq;

QString connectingText()
{
    return QStringLiteral("Connecting to ") + FTP::FirmwareServerHost +
           QStringLiteral(". Please be patient, this takes a few seconds.");
}

QString codeAndReason(int code, const QString& reason)
{
    QString text = QString::number(code);
    if (!reason.trimmed().isEmpty())
        text += QLatin1Char(' ') + reason.trimmed();
    return text;
}

QString socketErrorText(int code, const QString& reason)
{
    return QStringLiteral("Error: ") + codeAndReason(code, reason);
}

// A status line stamps the time itself; this is for a report that writes none.
static void stamp()
{
    if (StatusView* view = Globals::statusView())
        view->UpdateTimeStamp();
    else
        Globals::updateTimeStamp();
}

void FTPStatusClass::complete(bool succeeded, const QString& failure)
{
    if (m_completion) {
        m_completion->ended = true;
        m_completion->succeeded = succeeded;
        m_completion->failure = failure;
        m_completion.reset();
    }
    if (succeeded)
        Globals::FTPDone = true;
    else
        Globals::FTPError = true;
}

void FTPStatusClass::Error_FTP(const QString& message)
{
    complete(false, message);
    Globals::SetStatusText(ftp::shownText(message), true);
}

void FTPStatusClass::Progress_FTP(qint64 bytes) { Q_UNUSED(bytes); }

void FTPStatusClass::Successful_FTP(const QString& message)
{
    QString line = message;
    bool verboseOnly = true;
    if (ieq(message, QStringLiteral("File Transfer Complete."))) {
        line = QStringLiteral("Copied \"") + Globals::FTPFile + QStringLiteral("\" from Tarnwell");
        verboseOnly = false;
    } else if (ieq(message, QStringLiteral("Connected to Tarnwell server."))) {
        verboseOnly = false;
    } else if (ieq(message, QStringLiteral("Logoff Complete."))) {
        line = QStringLiteral("Ready");
        verboseOnly = false;
    }
    // The outcome first: the status line lets events run, and the waiting
    // operation must already see it then.
    complete(true);
    Globals::SetStatusText(line, verboseOnly);
}

void FTPStatusClass::Response_FTP(const QString& text)
{
    if (text.isEmpty()) {
        stamp();
        return;
    }
    if (ieq(text.left(4), QStringLiteral("RETR")) && !Globals::mRETR) {
        Globals::mRETR = true;
        Globals::SetStatusText(QStringLiteral("Copying files to \"") + Globals::m_FolderPath + QStringLiteral("\""),
                               false);
        return;
    }
    // Two server names that differ only in bytes the session's encoding
    // cannot read must not read as one line.
    Globals::SetStatusText(ftp::shownText(text), true);
}

QString FTPStatusClass::FormatBytes(qint64 n)
{
    if (n > 1048576)
        return QString::number(double(n) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    if (n > 1024)
        return QString::number(qRound64(double(n) / 1024.0)) + QStringLiteral(" KB");
    return QString::number(n) + QStringLiteral(" bytes");
}

void FTPStatusClass::Status_FTP(const QString& text) { Globals::SetStatusText(text, !ieq(text, connectingText())); }

void FTPStatusClass::Skipped_FTP(const QString& text) { Globals::SetStatusText(ftp::shownText(text), false); }

void FTPStatusClass::Notice_FTP(const QString& text) { Globals::SetStatusText(ftp::shownText(text), false); }

void FTPStatusClass::Trace_FTP(const QString& text)
{
    // Off trace mode nothing happens at all: a status line would let events
    // run in the middle of a step change.
    if (!Globals::m_TraceMode)
        return;
    Globals::SetStatusText(text, false);
}
