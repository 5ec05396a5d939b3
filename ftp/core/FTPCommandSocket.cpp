#include "ftp/core/FTPCommandSocket.h"

#include "ftp/core/FTPSessionClass.h"
#include "platform/Text.h"

#include <QPointer>

void FTPCommandSocket::Event_DataAvailable()
{
    if (!Session)
        return;
    Session->Buffer += ReadAll();
    // Buffer is tested afresh for every line: a line's handling may take
    // lines off or end the operation.
    QPointer<FTPCommandSocket> self(this);
    while (self && Session && Session->Buffer.contains("\r\n"))
        Session->ParseCommandBuffer();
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
    Session->EndFTPSession(QStringLiteral("Error: ") + QString::number(code));
}

void FTPCommandSocket::Event_Secured()
{
    if (Session)
        Session->controlSecured();
}
