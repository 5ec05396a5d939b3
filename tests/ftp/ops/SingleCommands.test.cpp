// The single-command operations on the open connection, one after another on
// one logged-on session, against pyftpdlib with a writable anonymous tree.

#include "tests/support/FtpSession.h"

#include "core/Globals.h"
#include "ftp/core/FTPSessionClass.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace testsupport;

namespace {

// One row of the operation table. The start function queues names or sets fields on the session
// and then calls one operation; the test loop runs it and compares the outcome text, whole for a
// success and only by its beginning for a failure, because a failure goes on with the server's own
// words.
struct Step {
    const char* what;
    std::function<void(FTPSessionClass&)> start;
    const char* outcome;  // the success text, or the start of the failure text
    bool success;
};

}  // namespace

using SingleCommands = LoggedOnSessionTest;

TEST_F(SingleCommands, EachOperationReportsItsOwnOutcome)
{
    EXPECT_EQ(status->successes, QStringList({"Connected to Tarnwell server."}));
    writeFile(root + "/a.txt", "alpha");

    // Returns a function that holds only the pointer to the path, so the path has to be a string
    // literal that outlives the table.
    const auto dir = [](const char* d) { return [d](FTPSessionClass& x) { x.SetServerDirectoryPathName(d); }; };
    // The order of the rows matters, since each works on what earlier ones left: /sub is made,
    // entered, left through its parent and removed, so a second removal gets 550. a.txt becomes
    // b.txt before either mode change. Logoff stands last because it ends the session that the
    // other rows share.
    const Step steps[] = {
        {"make directory",
         [&](FTPSessionClass& x) {
             dir("/sub")(x);
             x.MakeDir();
         },
         "Directory Created.", true},
        {"change directory",
         [&](FTPSessionClass& x) {
             dir("/sub")(x);
             x.ChangeDir();
         },
         "Directory Change Complete.", true},
        {"print working directory", [](FTPSessionClass& x) { x.GetWorkingDir(); },
         "The working directory has been transferred.", true},
        {"parent directory", [](FTPSessionClass& x) { x.ParentDir(); }, "Directory Change Complete.", true},
        {"rename",
         [](FTPSessionClass& x) {
             x.AddFileName("b.txt");  // the new name first, the old one last
             x.AddFileName("a.txt");
             x.RenameSingleFile();
         },
         "File Rename Complete.", true},
        {"change mode",
         [](FTPSessionClass& x) {
             x.ChmodMask = "600";
             x.AddFileName("b.txt");
             x.ChmodSingleFile();
         },
         "Chmod Command Complete.", true},
        {"SITE command", [](FTPSessionClass& x) { x.SITECommand("CHMOD 644 b.txt"); }, "FTP SITE command complete",
         true},
        {"raw command, multi-line answer", [](FTPSessionClass& x) { x.DirectCommand("STAT"); },
         "FTP Direct Command complete", true},
        {"raw command refused", [](FTPSessionClass& x) { x.DirectCommand("XYZZY"); }, "Error: 500", false},
        {"remove directory",
         [&](FTPSessionClass& x) {
             dir("/sub")(x);
             x.RemoveDir();
         },
         "Empty Directory Removed.", true},
        {"remove a missing directory",
         [&](FTPSessionClass& x) {
             dir("/sub")(x);
             x.RemoveDir();
         },
         "Error: 550", false},
        {"abort with nothing to abort", [](FTPSessionClass& x) { x.AbortTransfer(); }, "Error: 225", false},
        {"logoff", [](FTPSessionClass& x) { x.Logoff(); }, "Logoff Complete.", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Only the outcomes are cleared. The responses pile up over all the steps, and the checks
        // after the loop search them for commands sent much earlier.
        status->errors.clear();
        status->successes.clear();
        client->run(step.start);
        ASSERT_TRUE(Globals::FTPDone || Globals::FTPError);
        if (step.success) {
            // Comparing the whole list also catches an operation that reports its success twice.
            EXPECT_EQ(status->successes, QStringList({step.outcome})) << status->errors.join('|').toStdString();
            EXPECT_TRUE(status->errors.isEmpty());
        } else {
            // Fatal, because the next line indexes the list.
            ASSERT_EQ(status->errors.size(), 1);
            EXPECT_TRUE(status->errors[0].startsWith(step.outcome)) << status->errors[0].toStdString();
        }
    }
    EXPECT_EQ(readFile(root + "/b.txt"), "alpha");
    EXPECT_FALSE(QFileInfo::exists(root + "/a.txt"));
    // Mode 600 gives others nothing and 644 lets them read, so this bit shows that the raw SITE
    // command took effect after the chmod operation.
    EXPECT_EQ(QFileInfo(root + "/b.txt").permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
    EXPECT_FALSE(QFileInfo::exists(root + "/sub"));
    EXPECT_TRUE(status->responses.contains("SITE CHMOD 600 b.txt"));
    EXPECT_TRUE(status->responses.contains("RNFR a.txt"));
    EXPECT_TRUE(status->responses.contains("RNTO b.txt"));
}
