// The message sheet, the release notes and the operating-system line.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSysInfo>

#include "core/App.h"
#include "core/MenuBar1.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TestHome.h"
#include "ui/dialogs/MessageWindow.h"
#include "ui/dialogs/MyMsgBoxWin.h"
#include "ui/main/SystemVersion.h"

namespace {

// Checks the message sheet, the finding and opening of the release notes, the box shown when the
// desktop opens nothing, and the operating-system line. The window tests point the shared folder
// global at a test folder, call the window or dispatch a menu command, and then compare the
// recorded effects and the activity log. The plain tests need no window and hand strings straight
// to the SystemVersion functions. The folder path is global and outlives a test, so it is cleared
// before the base teardown runs.
class NotesTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        openReady();
    }
    void TearDown() override
    {
        // Null unless the test raised a sheet, so the result is checked before use.
        if (MyMsgBoxWin* sheet = MyMsgBoxWin::existing())
            sheet->Close();
        // Events left by closing the sheet are handled before the base teardown starts.
        QApplication::processEvents();
        Globals::m_FolderPath.clear();
        MainWindowTest::TearDown();
    }
    // Makes or truncates the file. A failed ASSERT_TRUE leaves this helper alone; the calling test
    // goes on.
    static void touch(const QString& path, const QDateTime& when = QDateTime::currentDateTime())
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1 notes}");
        f.setFileTime(when, QFileDevice::FileModificationTime);
    }
};

TEST_F(NotesTest, MessageSheetShowsWithoutWaitingAndTakesTheLastText)
{
    w->MyMsgBox("First message");
    // Reaching this call shows that the first one returned while its sheet was up. A modal sheet
    // would have blocked here.
    w->MyMsgBox("Second message");
    MyMsgBoxWin* sheet = MyMsgBoxWin::existing();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->MyMsgBoxText->text(), QString("Second message"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The sheet must not go through the recorded message boxes. The messages from the opening are
    // printed only if this fails.
    EXPECT_TRUE(fx.messages.isEmpty()) << openingMessages.join("|").toStdString();
}

TEST_F(NotesTest, ReleaseNotesAreFoundWhateverTheLetterCase)
{
    // On a case-sensitive file system these are three different names, so a lookup by one fixed
    // spelling would find just one of them.
    for (const QString& name : QStringList{"QM27DTfwnotes.rtf", "qm27DTfwnotes.rtf", "QM27DTFWNOTES.RTF"}) {
        SCOPED_TRACE(name.toStdString());
        // The slash is added because folder and file name are joined by plain concatenation, here
        // and in the expected address.
        const QString folder = testsupport::freshFolder("notes") + "/";
        touch(folder + name);
        Globals::m_FolderPath = folder;
        fx.opened.clear();
        EXPECT_TRUE(w->ShowReleaseNotes());
        // The address must carry the spelling found on disk, not the one the program uses in its
        // messages.
        EXPECT_EQ(fx.opened, QList<QUrl>{QUrl::fromLocalFile(folder + name)});
        EXPECT_TRUE(fx.messages.isEmpty());
        EXPECT_TRUE(log().isEmpty());
    }
}

TEST_F(NotesTest, TheNewestSpellingWinsWhenTheFolderHoldsTwo)
{
    const QString folder = testsupport::freshFolder("notes2") + "/";
    touch(folder + "QM27DTfwnotes.rtf", QDateTime::currentDateTime().addDays(-3));
    touch(folder + "qm27DTfwnotes.rtf");
    Globals::m_FolderPath = folder;
    EXPECT_TRUE(w->ShowReleaseNotes());
    // The expected file is not the spelling named in the not-found box, so a lookup that tried
    // that exact spelling first would fail here.
    EXPECT_EQ(fx.opened, QList<QUrl>{QUrl::fromLocalFile(folder + "qm27DTfwnotes.rtf")});
}

TEST_F(NotesTest, MissingReleaseNotesGiveTheNotFoundBox)
{
    const QString empty = testsupport::freshFolder("nonotes") + "/";
    QDir(empty).mkdir("QM27DTfwnotes.rtf");  // a folder of that name is not the notes
    // Three ways to have no notes: a folder holding only a directory of that name, a folder that
    // does not exist, and an empty path. Each must end in the same single box.
    for (const QString& folder : QStringList{empty, empty + "gone/", QString()}) {
        SCOPED_TRACE(folder.toStdString());
        Globals::m_FolderPath = folder;
        // Emptied on each pass, so the list comparison below proves that this pass alone gave
        // exactly one box.
        fx.messages.clear();
        EXPECT_FALSE(w->ShowReleaseNotes());
        EXPECT_EQ(fx.messages, QStringList{"ERROR: File not found! (QM27DTfwnotes.rtf)"});
        EXPECT_TRUE(fx.opened.isEmpty());
        EXPECT_TRUE(log().isEmpty());
    }
}

// Where the desktop opens nothing (no application is set for the file or
// address), each command that hands something to it says so in a box naming
// what it tried to open; the window stays as it was.
TEST_F(NotesTest, CommandsTheDesktopCannotOpenSaySo)
{
    const QString folder = testsupport::freshFolder("notesnoopener") + "/";
    touch(folder + "QM27DTfwnotes.rtf");
    Globals::m_FolderPath = folder;
    // The recorder now answers that nothing was opened, but it still notes the address it was
    // given, which the loop below relies on.
    fx.openResult = false;
    const QString notesBox =
        "Could not open the file " + folder + "QM27DTfwnotes.rtf: no application on this computer is set to open it.";
    // Each row holds a label for the failure trace, the action that gives the command, and the
    // full text of the box it must raise.
    const struct {
        const char* command;
        std::function<void()> give;
        QString box;
    } cases[] = {
        {"Help > Firmware Release Notes", [] { MenuBar1::dispatch("HelpReleaseNotes"); }, notesBox},
        {"the new-firmware notice's View Release Notes",
         [] {
             // The real button is clicked, so its connection to the release notes is tested too.
             // The notice is a shared instance and is closed again afterwards.
             MessageWindow& notice = MessageWindow::instance();
             notice.Show();
             notice.PushButton1->click();
             notice.Close();
         },
         notesBox},
        {"Help > Open Help In Browser", [] { MenuBar1::dispatch("BrowserHelp"); },
         "Could not open the file " + QFileInfo(QFileInfo(App::ExecutableFile()).absolutePath()).absolutePath() +
             "/Help/QM27DTUtility.htm: no application on this computer is set to open it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        fx.opened.clear();
        fx.messages.clear();
        c.give();
        // Fatal on purpose: first() below needs a list that is not empty.
        ASSERT_EQ(fx.opened.size(), 1);
        EXPECT_EQ(fx.messages, QStringList{c.box});
        // Ties the box to the path really handed to the desktop, not just to the text expected in
        // the table.
        EXPECT_TRUE(c.box.contains(fx.opened.first().toLocalFile()));
        EXPECT_TRUE(w->isVisible());
    }
}

TEST(SystemVersion, KernelReleaseGivesThreeNumbers)
{
    struct Case {
        QString release;
        int major, minor, patch;
    };
    // A missing part counts as 0, so "5.15" gives 5, 15, 0. A part ends at its first non-digit, so
    // "3+rpt-rpi-v8" gives 3, and "07" is read as 7. Text without a leading number gives three
    // zeros.
    const Case cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0}, {"5.15", 5, 15, 0},   {"6.10.3+rpt-rpi-v8", 6, 10, 3}, {"", 0, 0, 0},
        {"4.19.07", 4, 19, 7},       {"garbage", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SystemVersion::Info info;
        SystemVersion::parseKernelRelease(c.release, info);
        EXPECT_EQ(info.major, c.major) << c.release.toStdString();
        EXPECT_EQ(info.minor, c.minor) << c.release.toStdString();
        EXPECT_EQ(info.patch, c.patch) << c.release.toStdString();
    }
}

TEST(SystemVersion, PrettyNameIsReadFromOsRelease)
{
    struct Case {
        QString text;
        QString name;
    };
    // The value may stand in double quotes, single quotes or none, and an escaped quote inside it
    // loses its backslash. NAME alone must not be taken for PRETTY_NAME, so the last row gives an
    // empty name.
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Fedora Linux 40'\n", "Fedora Linux 40"},
        {"PRETTY_NAME=Arch\n", "Arch"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"NAME=Nothing\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemVersion::prettyNameFromOsRelease(c.text), c.name) << c.text.toStdString();
    EXPECT_EQ(SystemVersion::statusLine({6, 1, 0, "Debian GNU/Linux 12 (bookworm)"}),
              QString("Linux Version 6.1.0 Debian GNU/Linux 12 (bookworm)"));
    // An empty name leaves the line ending in the blank after the version.
    EXPECT_EQ(SystemVersion::statusLine({5, 4, 0, ""}), QString("Linux Version 5.4.0 "));
}

TEST_F(NotesTest, OsLineNamesTheRunningLinux)
{
    w->GetOSVersion();
    // The expected numbers come from the same parser, so this test covers how the line is put
    // together and logged, not the parsing.
    SystemVersion::Info expected;
    SystemVersion::parseKernelRelease(QSysInfo::kernelVersion(), expected);
    // White space at the end of the log would defeat the endsWith check below.
    const QString line = log().trimmed();
    const QString version =
        QString("Linux Version %1.%2.%3 ").arg(expected.major).arg(expected.minor).arg(expected.patch);
    // The blank that ends the version text keeps a patch of 1 from matching a line that says 10.
    EXPECT_NE(line.indexOf(version), -1) << line.toStdString();
    EXPECT_TRUE(line.endsWith(SystemVersion::current().name)) << line.toStdString();
    // Every string ends with an empty one, so without this the check above could pass with no name
    // at all.
    EXPECT_FALSE(SystemVersion::current().name.isEmpty());
}

}  // namespace
