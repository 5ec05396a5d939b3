// The logon and logoff tables.

#include "ftp/core/FTPCommandSocket.h"
#include "ftp/core/FTPMachine.h"
#include "ftp/core/FTPRowBuilders.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPSessionTypes.h"
#include "ftp/core/FTPStatusClass.h"
#include "ftp/core/FTPWire.h"

void registerCoreMachines(MachineRegistry& registry)
{
    Machine logon;
    logon.type = sessiontype::kLogon;
    logon.firstStep = QStringLiteral("CONNECT");
    logon.startStatus = [](const FTPSessionClass&) { return connectingText(); };
    logon.filter = FinalLineFilter::NotHyphen;
    logon.ignoreUnknownSteps = true;
    rows::LogonOptions options;
    // Logged on: the connection stays open for the operations that follow.
    options.afterPass = [](FTPSessionClass&, const Reply&) { return Next::succeed(ftpwire::kConnected); };
    logon.rows = rows::logonPrefix(options);
    registry.add(logon);

    Machine logoff;
    logoff.type = sessiontype::kLogoff;
    logoff.firstStep = QStringLiteral("QUIT");
    logoff.startStatus = rows::fixed(QStringLiteral("Send Logoff Command"));
    logoff.filter = FinalLineFilter::NotHyphen;
    logoff.rows.push_back({QStringLiteral("QUIT"), Codes::any(), [](FTPSessionClass& s, const Reply&) {
                               // Whatever the server answers to QUIT, the session is over.
                               if (s.commandSocket())
                                   s.Buffer += s.commandSocket()->ReadAll();
                               return Next::end(ftpwire::kLogoffComplete);
                           }});
    registry.add(logoff);
}
