#include "ftp/core/FTPCommandSocket.h"

#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPStatusClass.h"
#include "ftp/core/FTPWire.h"
#include "platform/Text.h"

#include <QPointer>

FTPCommandSocket::FTPCommandSocket(FTPSessionClass* session) : Session(session)
{
    // A server that sends lines faster than they are handled (each one's
    // status line takes its time) waits for them in its own buffers, not in
    // ours.
    setReadBufferBound(ftp::kMaxReplyBytes);
    // The control connection is silent while a transfer runs: a server that
    // lost it then would otherwise be noticed only when the data has ended
    // and the reply's time-out has run out.
    setPeerWatch(ftp::kControlWatch);
}

void FTPCommandSocket::Event_DataAvailable()
{
    if (!Session)
        return;
    QPointer<FTPCommandSocket> self(this);
    m_handlingReplies = true;
    Session->takeControlBytes(ReadAll());
    // Buffer is tested afresh for every line: a line's handling may take
    // lines off, end the operation or close this connection. A server may
    // keep this loop going as long as it likes (each line's status line lets
    // more arrive): the operation's time limit is checked on every line.
    while (self && Session && Session->hasCompleteLine() && !Session->endIfPastLimit())
        Session->ParseCommandBuffer();
    if (self)
        m_handlingReplies = false;
}

void FTPCommandSocket::sendCommand(const QByteArray& line)
{
    Write(line);
    // While replies are being handled, the answer to this command is only
    // read once that handling returns, after the step's status lines: the
    // command can go to the server at once, rather than with the event-loop
    // turn of the first status line. Elsewhere the answer could overtake
    // those lines, so the command waits for that turn.
    if (m_handlingReplies)
        flush();
}

void FTPCommandSocket::Event_Error(int code)
{
    if (!Session)
        return;
    // The server closes the connection after QUIT: that is no failure.
    if (platform::ieq(Session->GetCurrentFTPStep(), QStringLiteral("QUIT"))) {
        Session->connectionClosedInQuit();
        return;
    }
    Session->EndFTPSession(socketErrorText(code, lastErrorText()));
}

void FTPCommandSocket::Event_Secured()
{
    if (Session)
        Session->controlSecured();
}
