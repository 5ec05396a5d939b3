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
    logon.type = ftp::kLogon;
    logon.firstStep = QStringLiteral("CONNECT");
    logon.startStatus = [](const FTPSessionClass&) { return connectingText(); };
    // With this filter a bare "230" with no text after it still counts as a final line, while
    // "230-" does not.
    logon.filter = FinalLineFilter::NotHyphen;
    logon.ignoreUnknownSteps = true;
    ftp::LogonOptions options;
    // Logged on: the connection stays open for the operations that follow.
    options.afterPass = [](FTPSessionClass&, const Reply&) { return Next::succeed(ftp::kConnected); };
    // The options must be complete here: logonPrefix copies afterPass into the rows it builds, so
    // a callback set later would never run.
    logon.rows = ftp::logonPrefix(options);
    registry.add(logon);

    Machine logoff;
    logoff.type = ftp::kLogoff;
    logoff.firstStep = QStringLiteral("QUIT");
    logoff.startStatus = ftp::fixed(QStringLiteral("Send Logoff Command"));
    logoff.filter = FinalLineFilter::NotHyphen;
    logoff.rows.push_back({QStringLiteral("QUIT"), Codes::any(), [](FTPSessionClass& s, const Reply&) {
                               // Whatever the server answers to QUIT, the session is over.
                               if (s.commandSocket())
                                   s.Buffer += s.commandSocket()->ReadAll();
                               // The logoff ends the session, whereas the logon's row succeeds and
                               // so leaves the connection up. A session whose command socket is
                               // already gone ends with the same text.
                               return Next::end(ftp::kLogoffComplete);
                           }});
    registry.add(logoff);
}
