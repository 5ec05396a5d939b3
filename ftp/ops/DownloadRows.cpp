#include "ftp/ops/DownloadRows.h"

#include "ftp/core/FTPDataSocket.h"
#include "ftp/core/FTPRowBuilders.h"
#include "ftp/core/FTPSessionClass.h"
#include "ftp/core/FTPWire.h"

namespace opsrows {

Rows retrieveSteps(const QString& status)
{
    // 125 as well as 150: servers say 125 when the passive channel is already open.
    Rows r = rows::transferStep(QStringLiteral("RETR"), QStringLiteral("FILEEND"), rows::fixed(status));
    r += rows::drainStep(QStringLiteral("FILEEND"), rows::fixed(status), [](FTPSessionClass& s, const Reply&) {
        if (!s.dataSocket()->commitDownload())
            return Next::stay();
        return Next::succeed(ftpwire::kFileTransferComplete);
    });
    return r;
}

}  // namespace opsrows
