// The firmware folder on Linux: which volume a typed path is made on, folder
// names that differ only by letter case, what counts as a firmware file; and
// a saved window size that does not fit the screen.
#include "tests/support/MainWindowFixture.h"

#include "ui/dialogs/MessageWindow.h"
#include "ui/dialogs/MyMsgBoxWin.h"
#include "ui/dialogs/MyYesWindow.h"
#include "ui/main/FolderVolume.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A failed ASSERT leaves only this function, not the calling test, which goes on with the failure
// recorded. The file is closed when it goes out of scope, so its one byte is written by the time
// the caller looks.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}

// A mount table of a test's own: home/ holds ordinary folders on "/", and
// media/me/ is where removable volumes appear, of which only STICK is mounted.
class StubMounts {
public:
    // Makes the folders and puts the stub in place at once. GONE is never made, so a path through
    // it stands for a volume that is not mounted.
    StubMounts()
    {
        root = testsupport::freshFolder("mounts");
        QDir().mkpath(root + "/home/me");
        QDir().mkpath(root + "/media/me/STICK/existing");
        // The slash in the prefix test keeps a sibling such as STICK2 from counting as part of
        // STICK. Whatever is not on the stick belongs to "/".
        m_table.mountPointOf = [this](const QString& path) {
            const QString stick = root + "/media/me/STICK";
            return path == stick || path.startsWith(stick + "/") ? stick : QString("/");
        };
        m_table.holdsVolumes = [this](const QString& folder) { return folder == root + "/media/me"; };
        install(true);
    }
    // The table in use is a member of this object, so it has to be taken out before the object
    // goes.
    ~StubMounts() { install(false); }
    // The stub in place of the system's mount table, or not.
    void install(bool on) { FolderVolume::setTable(on ? &m_table : nullptr); }
    // A copy would carry lambdas that still point to the first object, and its destructor would
    // take out a table it never installed.
    StubMounts(const StubMounts&) = delete;
    StubMounts& operator=(const StubMounts&) = delete;

    QString root;

private:
    FolderVolume::MountTable m_table;
};

}  // namespace

// For STICK/fw/new neither of the last two folders exists, so STICK itself decides the mount. For
// home/me/fw/a/b it is home/me, which lies on "/". For GONE/fw the search ends at media/me, which
// holds volumes, so the name just below it is reported as missing.
TEST(FolderVolume, ThePathsVolumeIsTheMountOfItsDeepestExistingFolder)
{
    StubMounts mounts;
    const QString r = mounts.root;
    // In each case exactly one of the two results is filled: a mount point, or the name of the
    // missing volume.
    struct Case {
        QString path;
        QString mountPoint;  // empty when the volume is missing
        QString missing;
    };
    const Case cases[] = {
        {r + "/media/me/STICK/fw/new", r + "/media/me/STICK", ""},
        {r + "/media/me/STICK/existing", r + "/media/me/STICK", ""},
        {r + "/media/me/STICK/", r + "/media/me/STICK", ""},
        {r + "/home/me/fw/a/b", "/", ""},
        {r + "/media/me/GONE/fw", "", "GONE"},
        {r + "/media/me/GONE", "", "GONE"},
        // The folder that holds volumes is an ordinary folder itself.
        {r + "/media/me", "/", ""},
    };
    for (const Case& c : cases) {
        const FolderVolume::Verdict v = FolderVolume::judge(c.path);
        EXPECT_EQ(v.mountPoint, c.mountPoint) << c.path.toStdString();
        EXPECT_EQ(v.missing, c.missing) << c.path.toStdString();
    }
}

// A typed folder path: taken when it exists, made after the question on any
// mounted volume, refused with the reason otherwise. Cases with stubbed
// mounts put removable volumes under media/me, of which only STICK is mounted.
TEST_F(MainWindowTest, TypedFolderPaths)
{
    // Declared before the window is opened and alive until the test ends. Each case then chooses
    // between this table and the system's own.
    StubMounts mounts;
    Window1& w = open();
    const QString r = mounts.root;
    const QString base = testsupport::freshFolder("typed");
    touch(base + "/afile");
    struct Case {
        QString typed;
        bool stubMounts;
        // Matters only where the question comes up.
        bool answerYes;
        QString sheet;  // the message sheet's text, empty when none
        bool taken;     // the typed path is the folder afterwards
    };
    // The reason is taken from strerror(), as its wording depends on the system and its language.
    const QString notADirectory = "Cannot create folder!\nInvalid Path!\n" + QString::fromLocal8Bit(strerror(ENOTDIR));
    // A relative path is refused with its first part named as the volume, and a path below /media
    // with the part that follows. A plain file is refused both as the folder itself and as a
    // parent of it.
    const Case cases[] = {
        {base, false, false, "", true},
        {base + "/new/level", false, true, "", true},
        {base + "/declined", false, false, "", false},
        {base + "/afile", false, true, notADirectory, false},
        {base + "/afile/below", false, true, notADirectory, false},
        {"relative/path", false, true, "Volume \"relative\" does not exist. Cannot create folder..", false},
        {"/media/no-such-stick-qm27/fw", false, true,
         "Volume \"no-such-stick-qm27\" does not exist. Cannot create folder..", false},
        {r + "/media/me/STICK/firmware/qm27", true, true, "", true},
        {r + "/home/me/firmware", true, true, "", true},
        {r + "/media/me/GONE/firmware", true, true, "Volume \"GONE\" does not exist. Cannot create folder..", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        mounts.install(c.stubMounts);
        // Each case gets a new current folder, so a refused path can be told from a taken one by
        // whether this folder is still in use.
        const QString before = testsupport::freshFolder("current") + "/";
        Globals::m_FolderPath = before;
        w.Checklocalfiles();
        // The message sheet stays in existence between cases. Without clearing it, the text of an
        // earlier refusal would be read as the answer to this case.
        if (MyMsgBoxWin* sheet = MyMsgBoxWin::existing())
            sheet->MyMsgBoxText->clear();
        w.FolderPath->setText(c.typed);
        // The yes/no window comes up inside CheckFolderPath(), before the test gets control back.
        // The answer therefore comes from a timer started beforehand, which looks for the window
        // every 10 ms.
        auto* answer = new QTimer;
        QObject::connect(answer, &QTimer::timeout, answer, [answer, c] {
            // The window may exist without showing, so only a visible one is answered.
            if (MyYesWindow* q = MyYesWindow::existing(); q && q->isVisible()) {
                answer->deleteLater();
                (c.answerYes ? q->YesButton : q->CancelButton)->click();
            }
        });
        answer->start(10);
        w.CheckFolderPath();
        delete QPointer<QTimer>(answer).data();
        const QString shown = MyMsgBoxWin::existing() ? MyMsgBoxWin::existing()->MyMsgBoxText->text() : QString();
        EXPECT_EQ(shown, c.sheet);
        // A taken path is kept in absolute form with a slash at the end: base + "/new/level"
        // becomes base + "/new/level/". After a refusal the folder from before stays in use.
        EXPECT_EQ(Globals::m_FolderPath, c.taken ? QDir(c.typed).absolutePath() + "/" : before);
        // A path that could not be made stays in the field to be corrected.
        EXPECT_EQ(w.FolderPath->text(), c.sheet.startsWith("Cannot create") ? c.typed : Globals::m_FolderPath);
        // QDir::exists() is false for a plain file, so the "afile" case fits this check too.
        EXPECT_EQ(QDir(c.typed).exists(), c.taken);
    }
    EXPECT_FALSE(QDir(base + "/declined").exists());
    // The loop looked only at GONE/firmware. This makes sure that the refusal did not leave the
    // volume's own folder behind either.
    EXPECT_FALSE(QDir(r + "/media/me/GONE").exists());
}

// A folder that cannot be made on a read-only volume says why. The volume is
// a read-only bind mount in a mount namespace of a child run of this test.
TEST_F(MainWindowTest, AFolderOnAReadOnlyVolumeSaysWhy)
{
    // The variable tells the two roles apart: without it the test is the parent, which prepares
    // the mount and runs this program again; with it the test is the child, which does the real
    // check.
    const QByteArray child = qgetenv("QM27DT_READ_ONLY_FOLDER");
    if (child.isEmpty()) {
        if (QStandardPaths::findExecutable("unshare").isEmpty())
            GTEST_SKIP() << "unshare missing";
        const QString folder = testsupport::freshFolder("read-only");
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QM27DT_READ_ONLY_FOLDER", folder);
        run.setProcessEnvironment(env);
        // unshare gives the child its own mounts and root rights over them. In the script $0 is
        // the folder and $1 this program. The folder is bound onto itself because only a mount can
        // be made read-only, and exec makes the exit code that of the test run.
        run.start("unshare", {"-rm", "sh", "-c",
                              "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$1\" "
                              "--gtest_filter=MainWindowTest.AFolderOnAReadOnlyVolumeSaysWhy",
                              folder, QCoreApplication::applicationFilePath()});
        ASSERT_TRUE(run.waitForFinished(60000));
        const QByteArray out = run.readAllStandardOutput() + run.readAllStandardError();
        // Messages with these prefixes come from the tools themselves: the system does not allow
        // the setup, so the test is skipped instead of failing.
        if (out.contains("mount:") || out.contains("unshare:"))
            GTEST_SKIP() << "no mount namespace here: " << out.constData();
        EXPECT_EQ(run.exitCode(), 0) << out.constData();
        // The exit code is also 0 when the child skipped its test or found none, so the count of
        // passed tests is needed as well.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
        return;
    }
    Window1& w = open();
    const QString typed = QString::fromLocal8Bit(child) + "/firmware";
    const QString before = Globals::m_FolderPath;
    w.FolderPath->setText(typed);
    auto* answer = new QTimer;
    QObject::connect(answer, &QTimer::timeout, answer, [answer] {
        if (MyYesWindow* q = MyYesWindow::existing(); q && q->isVisible()) {
            answer->deleteLater();
            q->YesButton->click();
        }
    });
    answer->start(10);
    w.CheckFolderPath();
    // Asserted, not just expected, because the next line uses the pointer.
    ASSERT_NE(MyMsgBoxWin::existing(), nullptr);
    EXPECT_EQ(MyMsgBoxWin::existing()->MyMsgBoxText->text(),
              "Cannot create folder!\nInvalid Path!\nRead-only file system");
    EXPECT_EQ(Globals::m_FolderPath, before);
    // The question was answered with yes, yet nothing was made on the volume.
    EXPECT_FALSE(QDir(typed).exists());
}

// Each folder holds one firmware file of its own, xmcu100 (01.00) and xmcu200 (02.00), so the
// label tells which folder was really read. Comparing the paths without regard to case would leave
// the old version showing.
TEST_F(MainWindowTest, FolderNamesThatDifferByLetterCaseAreTwoFolders)
{
    Window1& w = open();
    const QString base = testsupport::freshFolder("case");
    QDir().mkpath(base + "/FW");
    QDir().mkpath(base + "/fw");
    touch(base + "/FW/xmcu100.hex");
    touch(base + "/fw/xmcu200.hex");
    fx.messages.clear();
    struct Case {
        QString current;
        QString typed;
        QString label;  // the Available version afterwards
    };
    // The first two switch between the folders, the third confirms the folder already in use, and
    // the fourth leaves out the final slash, which has to be added.
    const Case cases[] = {
        {base + "/FW/", base + "/fw/", "02.00"},
        {base + "/fw/", base + "/FW/", "01.00"},
        {base + "/FW/", base + "/FW/", "01.00"},
        {base + "/fw/", base + "/fw", "02.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The folder in use is set directly and read before typing, so the label starts from the
        // case's current folder and not from the one before.
        Globals::m_FolderPath = c.current;
        w.Checklocalfiles();
        w.FolderPath->setText(c.typed);
        QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(w.FolderPath, &ret);
        EXPECT_EQ(Globals::m_FolderPath, c.typed.endsWith('/') ? c.typed : c.typed + "/");
        EXPECT_EQ(w.MCUavailableText->text(), c.label);
    }
    EXPECT_TRUE(fx.messages.isEmpty()) << fx.messages.join(" | ").toStdString();
}

TEST_F(MainWindowTest, OnlyFilesAndLinksToFilesCountAsFirmware)
{
    Window1& w = open();
    enum Kind { File, Folder, LinkToFile, LinkToFolder, DanglingLink, Fifo };
    struct Case {
        const char* what;
        Kind kind;
        // A kind that does not count leaves the older xmcu0100.hex as the best, shown as 01.00.
        // One that counts wins with 05.00.
        QString available;  // with xmcu0100.hex beside it
    };
    const Case cases[] = {
        {"a file", File, "05.00"},
        {"a folder", Folder, "01.00"},
        {"a link to a file", LinkToFile, "05.00"},
        {"a link to a folder", LinkToFolder, "01.00"},
        {"a link to nothing", DanglingLink, "01.00"},
        {"a named pipe", Fifo, "01.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = testsupport::freshFolder("kinds");
        // The targets of the links lie outside the scanned folder, so only the link itself can be
        // found there.
        const QString aside = testsupport::freshFolder("aside");
        touch(dir + "/xmcu0100.hex");
        const QString name = dir + "/xmcu0500.hex";
        switch (c.kind) {
        case File:
            touch(name);
            break;
        case Folder:
            ASSERT_TRUE(QDir().mkdir(name));
            break;
        case LinkToFile:
            touch(aside + "/real.hex");
            ASSERT_TRUE(QFile::link(aside + "/real.hex", name));
            break;
        case LinkToFolder:
            ASSERT_TRUE(QFile::link(aside, name));
            break;
        case DanglingLink:
            // A symbolic link can be made without its target, and none.hex is never created.
            ASSERT_TRUE(QFile::link(aside + "/none.hex", name));
            break;
        case Fifo:
            // Opening a pipe for reading normally waits for a writer, and there is none here. A
            // scan that opened it instead of checking its kind could hang.
            ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
            break;
        }
        Globals::m_FolderPath = dir + "/";
        w.Checklocalfiles();
        EXPECT_EQ(w.MCUavailableText->text(), c.available);
        // The file name kept for the newest version has to agree with the version on the label.
        EXPECT_EQ(VersionedFilename::m_mstrPath, c.available == "05.00" ? "xmcu0500.hex" : "xmcu0100.hex");
    }
}

TEST_F(MainWindowTest, ASavedSizeIsBoundedToTheScreenAndTheForm)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    // The smallest content area, without the menu bar.
    const QSize least(Window1::kDesignWidth, Window1::kDesignHeight + 20);
    struct Case {
        int width;
        int height;
        QSize expected;  // content area; a negative part: the largest that fits the screen
    };
    // Width and height are bounded separately: 100000 by 600 loses only its width. Zero and
    // negative sizes are raised to the smallest one, and a size slightly above that is kept as it
    // is.
    const Case cases[] = {
        {100000, 100000, {-1, -1}},
        {100000, 600, {-1, 600}},
        {10, 10, least},
        {-500, 0, least},
        {least.width() + 10, least.height() + 5, {least.width() + 10, least.height() + 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        writePrefs("First\n1\nwinLEFT\n" + QByteArray::number(area.left()) + "\nwinTOP\n" +
                   QByteArray::number(area.top()) + "\nwinWIDTH\n" + QByteArray::number(c.width) + "\nwinHEIGHT\n" +
                   QByteArray::number(c.height) + "\n");
        Window1& w = open();
        const int menu = w.menuBar()->sizeHint().height();
        // The menu takes its height from the screen: with 768 available and a menu of 22, the
        // content may have 746. On a screen smaller than the form, the form's smallest size wins.
        const QSize fits(std::max(least.width(), area.width()), std::max(least.height(), area.height() - menu));
        const QSize expected(c.expected.width() < 0 ? fits.width() : std::min(c.expected.width(), fits.width()),
                             c.expected.height() < 0 ? fits.height() : std::min(c.expected.height(), fits.height()));
        EXPECT_EQ(QSize(w.width(), w.height() - menu), expected);
        // Closing writes the preferences, which are read next, and lets the following case open a
        // new window with its own saved size.
        closeWindow();
        // What was bounded is what is saved.
        const QStringList saved = QString::fromUtf8(readPrefs()).split('\n');
        // The preferences hold a name on one line and its value on the next, hence the + 1.
        EXPECT_EQ(saved.value(saved.indexOf("winWIDTH") + 1).toInt(), expected.width());
        EXPECT_EQ(saved.value(saved.indexOf("winHEIGHT") + 1).toInt(), expected.height());
    }
}

TEST_F(MainWindowTest, TheWindowIsShownOnceAtTheEndOfItsOpening)
{
    // Counts what the window does before the test can reach it.
    struct Shows : QObject {
        int shown = 0;
        int hidden = 0;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            // The filter sees the events of all objects in the application. The cast is valid only
            // after isWidgetType(), so the order of the conditions matters.
            if (o->objectName() == "Window1" && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) {
                if (e->type() == QEvent::Show)
                    ++shown;
                else if (e->type() == QEvent::Hide)
                    ++hidden;
            }
            // False lets the event go on to its receiver, so counting does not alter the opening.
            return false;
        }
    } shows;
    // Installed on the application because the window does not exist yet, and removed right after
    // the opening so that nothing later is counted.
    qApp->installEventFilter(&shows);
    Window1& w = open();
    qApp->removeEventFilter(&shows);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(shows.shown, 1);
    EXPECT_EQ(shows.hidden, 0);
}

// The window's centre ends up a quarter of its size beyond the edge. With a right edge at 1919 and
// a width of 800, the left side is at 1719 and the centre at 2119.
TEST_F(MainWindowTest, ADialogOverTheWindowAtTheScreensEdgeStaysOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    Window1& w = open();
    // Half the window past the bottom right corner: a dialog centred on it would be too.
    w.move(area.right() - w.width() / 4, area.bottom() - w.height() / 4);
    MessageWindow& notice = MessageWindow::instance();
    // The whole dialog has to fit, not only its top left corner.
    EXPECT_TRUE(area.contains(notice.geometry())) << notice.geometry().x() << "," << notice.geometry().y();
    notice.Close();
}
