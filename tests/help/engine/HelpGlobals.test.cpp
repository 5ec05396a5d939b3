/*
 * Checks the help system's error dialogs and its shared toolbar pictures. For the dialogs, a
 * recorder writes into the event list that the desktop effects use, so one comparison proves both
 * the texts and their order. For the pictures, the tests switch the help folder and watch the read
 * counter to tell a held picture from one read again. Dialog handler, folder and counter are all
 * shared beyond a single test, so the first two are put back and the counter is compared only with
 * an earlier reading.
 */
#include "help/engine/HelpPictures.h"
#include "help/engine/TomewiseGlobals.h"
#include "platform/Effects.h"
#include "tests/support/TestHome.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

namespace {

// Records the help dialogs into the same event list as the desktop effects,
// so the beep's place before the dialog shows.
class DialogRecorder : public TomewiseGlobals::HelpDialogs {
public:
    // Creating the recorder installs it, so it catches dialogs from here until it is destroyed.
    explicit DialogRecorder(platform::RecordingEffects& fx) : m_fx(fx) { TomewiseGlobals::setHelpDialogs(this); }
    // Without this the globals would keep a pointer to a recorder that no longer exists.
    ~DialogRecorder() override { TomewiseGlobals::setHelpDialogs(nullptr); }
    void caution(const QString& headline, const QString& explanation) override
    {
        m_fx.events << "caution:" + headline + "|" + explanation;
    }

private:
    // Held by reference, so the effects must outlive the recorder; the test declares them first
    // and they are therefore destroyed last.
    platform::RecordingEffects& m_fx;
};

}  // namespace

TEST(TomewiseGlobals, ErrorDialogsBeepThenShowTheFixedHeadline)
{
    platform::RecordingEffects fx;
    platform::ScopedEffects scope(fx);
    DialogRecorder dialogs(fx);
    // Each call adds two events, a beep and then a caution, so four calls make the eight expected
    // below. An empty text still beeps and shows its dialog. The viewer's form puts the code in
    // brackets, and with an empty message it ends in a colon and a space.
    TomewiseGlobals::TWError("Something went wrong.");
    TomewiseGlobals::TWError("");
    TomewiseGlobals::TWViewerError(-3, "");
    TomewiseGlobals::TWViewerError(404, "Not here");
    EXPECT_EQ(fx.events,
              (QStringList{"beep", "caution:The Help System encounted a problem.|Something went wrong.", "beep",
                           "caution:The Help System encounted a problem.|", "beep",
                           "caution:The Help System's HTML Viewer encounted a problem.|HTMLViewer.Error (-3): ", "beep",
                           "caution:The Help System's HTML Viewer encounted a problem.|HTMLViewer.Error (404): "
                           "Not here"}));
    // The status call hands its argument back, so both values are tried.
    EXPECT_TRUE(TomewiseGlobals::TWViewerStatus(true));
    EXPECT_FALSE(TomewiseGlobals::TWViewerStatus(false));
}

TEST(HelpPictures, ReadOnceSharedAndLookedForAgainWhileMissing)
{
    // The folder is a global setting, kept here so the end of the test can restore it for others.
    const QString saved = help::folder();
    const QString dir = testsupport::freshFolder("pictures");
    help::setFolder(dir);

    // Missing, then put in place: the later call finds it.
    EXPECT_TRUE(help::navhome().isNull());
    QImage home(19, 19, QImage::Format_RGB32);
    // A new QImage starts with undefined pixels, so it is filled before saving.
    home.fill(Qt::red);
    ASSERT_TRUE(home.save(dir + "/navhome.bmp", "BMP"));
    const QImage first = help::navhome();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(19, 19));
    // Held from then on: the same picture, no file read.
    const int reads = help::readCount();
    // With the file gone, a picture can come only from what is held. Equal cache keys show that it
    // is the same image and not an equal copy read anew, and the unchanged counter shows that no
    // read was tried.
    QFile::remove(dir + "/navhome.bmp");
    EXPECT_EQ(help::navhome().cacheKey(), first.cacheKey());
    EXPECT_EQ(help::readCount(), reads);

    // A file of the right name that holds no picture: null, and read again each time.
    QFile junk(dir + "/navprint.bmp");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("BM not really a bitmap");
    junk.close();
    EXPECT_TRUE(help::navprint().isNull());
    // A failed read counts too and isn't remembered: one more call raises the counter by exactly
    // one.
    const int before = help::readCount();
    EXPECT_TRUE(help::navprint().isNull());
    EXPECT_EQ(help::readCount(), before + 1);
    help::setFolder(saved);
}

TEST(HelpPictures, TheShippedPicturesAllLoadAndTheirCompanionsFit)
{
    const QString dir = testsupport::sourceDir() + "/resources";
    // Goes to the files directly, not through the shared pictures, so neither the help folder nor
    // anything already held plays a part. A file that is absent or no bitmap gives a null image.
    auto load = [&](const QString& name) { return QImage(dir + "/" + name + ".bmp", "BMP"); };
    // The loop goes through whatever names() returns, so a name dropped from it would go unnoticed
    // without this count.
    ASSERT_EQ(help::names().size(), 29);
    for (const QString& name : help::names())
        EXPECT_FALSE(load(name).isNull()) << name.toStdString();
    const struct {
        const char* plain;
        QStringList companions;
    } sets[] = {
        {"navback", {"navbackcr", "navbackmask"}},
        {"navnext", {"navnextcr", "navnextmask"}},
        {"navhistory", {"navhistorycr", "navhistorymask"}},
        {"navhome", {"navhomemask"}},
        {"navprint", {"navprintmask"}},
        {"navindex", {"navindexmask"}},
        {"navsearch", {"navsearchmask"}},
        {"bookblue", {"contentsmask", "bookblueopen", "docwhite"}},
    };
    // Every companion is measured against the plain picture of its set, which makes the whole set
    // one size: bookblue, its open form, docwhite and contentsmask all have to agree.
    for (const auto& s : sets)
        for (const QString& c : s.companions)
            EXPECT_EQ(load(c).size(), load(s.plain).size()) << c.toStdString();
    for (const char* tool : {"navlstcoll", "navlstdown", "navlstexp", "navlstup", "navtslarge", "navtssmall"})
        EXPECT_EQ(load(tool).size(), QSize(15, 16)) << tool;
    EXPECT_EQ(load("grabber").size(), QSize(3, 24));
}
