#include "ftp/ops/DownloadRows.h"

#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPRowBuilders.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPWire.h"

namespace ftp {

Rows retrieveSteps(const QString& status)
{
    // 125 as well as 150: servers say 125 when the passive channel is already open.
    Rows r = ftp::transferStep(QStringLiteral("RETR"), QStringLiteral("FILEEND"), ftp::fixed(status));
    r += ftp::drainStep(QStringLiteral("FILEEND"), ftp::fixed(status), [](FTPSessionClass& s, const Reply&) {
        if (!s.dataSocket()->commitDownload())
            return Next::stay();
        return Next::succeed(ftp::kFileTransferComplete);
    });
    return r;
}

}  // namespace ftp
