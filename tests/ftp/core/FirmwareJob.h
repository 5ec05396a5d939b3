/*
 * Builds a server folder tree and drives one whole firmware copy against it, from logon through
 * listing and download to logoff. FirmwareSite fills the tree, while CopyJob holds the local
 * folder and the results that tests read after run(). Host, target folder and flags are globals of
 * the module, so jobs must not overlap.
 */
#pragma once

// The firmware server's site and the copy job's use of the FTP module, as
// the main window makes it: shared by the firmware-road tests.

#include "core/Globals.h"
#include "ftp/core/FTP.h"
#include "ftp/core/FTPSessionClass.h"
#include "platform/Effects.h"
#include "tests/support/FtpPeers.h"
#include "tests/support/TestHome.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace testsupport {

struct FirmwareSite {
    QString root = serverRoot(QStringLiteral("fwsite"));
    QString dir = root + "/QM27DT/firmware";
    FirmwareSite()
    {
        QDir().mkpath(dir);
        // New folders get default modes, so both levels take the root's to be as reachable for the
        // server.
        for (const QString& d : {root + "/QM27DT", dir})
            QFile::setPermissions(d, QFile::permissions(root));
    }
    QByteArray put(const QString& name, const QByteArray& bytes)
    {
        writeFile(dir + "/" + name, bytes);
        return bytes;
    }
};

// The copy job's use of the module, as the main window makes it.
struct CopyJob {
    QString parent = testsupport::freshFolder(QStringLiteral("fwparent"));
    QString folder = parent + "/QM27DT Firmware";
    QString localVersion;
    int count = 0;
    bool listed = false;
    platform::RecordingEffects effects;

    CopyJob()
    {
        QDir().mkpath(folder);
        // Captures this and reads localVersion when called, so a test may set it after
        // construction; the destructor must clear the source.
        FTP::setLocalVersionSource([this] { return localVersion; });
    }
    ~CopyJob() { FTP::setLocalVersionSource({}); }

    void run(quint16 port)
    {
        platform::ScopedEffects scoped(effects);
        FTP::FirmwareServerHost = "127.0.0.1:" + QString::number(port);
        Globals::m_FolderPath = folder + "/";
        Globals::mRETR = false;
        ASSERT_TRUE(FTP::FTPLogon());
        ASSERT_TRUE(FTP::FTPChangeDir("/QM27DT/firmware"));
        const QString list = FTP::FTPGetDirectory();
        ASSERT_NE(list, "ERROR");
        // A failed ASSERT leaves only run(), so callers check this flag.
        listed = true;
        const QStringList names = list.split('\n');
        FTP::Session()->SetLocalDirectoryPathName(Globals::m_FolderPath);
        FTP::Session()->FlushDownloads = true;
        FTP::FTPGetNewHexVersion(names, "xmcu", count);
        // A download cut at its bound still counts, so the notes follow it.
        if (count > 0)
            FTP::FTPGetReleaseNotes();
        FTP::FTPLogoff();
        waitUntil([] { return Globals::FTPDone || Globals::FTPError; }, 5000ms);
    }
    // Hidden files are included so that leftovers show too.
    QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }
};

}  // namespace testsupport
