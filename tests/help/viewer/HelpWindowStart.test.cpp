/*
 * Starts the help window on complete, damaged and incomplete books and checks what opens, what is
 * reported and which rows the contents show. Each test puts its book in place first, because run()
 * starts the window on the folder as it stands, and a null result means that no window came up.
 * Trouble with the folder or its contents file stops the start with an explanation, while a
 * missing start page, broken HTML or missing pictures do not.
 */
#include "HelpViewerTestSupport.h"

#include <QMenuBar>

using namespace helptest;

namespace {
// Expected not just for an absent file but also when twtoc.xml is a folder or a link that leads
// out of the help folder.
const QString kMissingToc =
    "Tomewise cannot read the twtoc.xml file. Please make sure that it is located in the help folder and that it is "
    "compatible with Tomewise.";
// Expected when the file can be read but is not well-formed XML.
const QString kInvalidToc =
    "Tomewise cannot read the twtoc.xml file. Please make sure that it is a valid XML file that is compatible with "
    "Tomewise's TOC format.";
}  // namespace

TEST_F(HelpWindowTest, TheShippedBookOpensOnItsStartPage)
{
    TomewiseViewer* w = run(testsupport::sourceDir() + "/resources/Help");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join("\n").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "QM27DT Utility Help");
    EXPECT_EQ(w->content()->size(), QSize(700, 400));
    EXPECT_TRUE(w->HelpView->toPlainText().contains("QM27DT Utility"));
    EXPECT_TRUE(w->HelpView->currentFile().endsWith("/QM27DTUtility.htm"));
    EXPECT_EQ(rows(w->HelpList), (QStringList{"Welcome", "Getting started", "Firmware", "Command Tester",
                                              "Settings and menus", "Troubleshooting"}));
    EXPECT_EQ(w->HelpList->ListIndex(), 0);

    // Every page of the book opens from the contents: chapters opened, each page clicked.
    int opened = 0;
    // The count is asked for again on each pass because opening a chapter adds its pages below the
    // current row, where the loop then reaches them.
    for (int row = 0; row < w->HelpList->ListCount(); ++row) {
        if (w->HelpList->Cell(row, 2) == "chapter" && !w->HelpList->Expanded(row))
            w->HelpList->setExpanded(row, true);
        if (w->HelpList->Cell(row, 2) != "page")
            continue;
        w->HelpList->setListIndex(row);
        settledAll();
        w->HelpList_CellClick(row);
        settledAll();
        EXPECT_TRUE(w->HelpView->currentFile().endsWith(w->HelpList->Cell(row, 3)))
            << w->HelpList->Cell(row, 3).toStdString();
        EXPECT_FALSE(w->HelpView->toPlainText().trimmed().isEmpty());
        ++opened;
    }
    // Keeps the loop from passing without having clicked anything, and has to change when the
    // shipped book gains or loses a page.
    EXPECT_EQ(opened, 14);
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // A page deep in the book is revealed with only its chapter open.
    w->ListTOC(w->HelpFolder + "/pages/trouble-server.htm");
    EXPECT_EQ(rows(w->HelpList), (QStringList{"Welcome", "Getting started", "Firmware", "Command Tester",
                                              "Settings and menus", "Troubleshooting", "The module is not found",
                                              "A firmware load failed", "The firmware server cannot be reached"}));
    EXPECT_EQ(w->HelpList->ListIndex(), 8);

    // A second request replaces the window.
    QPointer<TomewiseViewer> first = w;
    TomewiseGlobals::Tomewise->Run(TomewiseGlobals::Tomewise->HelpFolder + "/QM27DTUtility.htm");
    flush();
    EXPECT_TRUE(first.isNull());
    const auto windows = QApplication::topLevelWidgets();
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](QWidget* t) { return qobject_cast<TomewiseViewer*>(t) && t->isVisible(); }),
              1);
}

TEST_F(HelpWindowTest, AHelpWindowThatCannotStartSaysWhyAndIsClosedUnshown)
{
    const struct {
        const char* what;
        // Runs when the start page and index are already written but twtoc.xml is not, so a
        // function that does nothing gives the case of no contents file.
        std::function<void(const QString&)> make;
        QStringList explanations;
    } cases[] = {
        {"no help folder",
         [](const QString& f) { QDir(f).removeRecursively(); },
         // Where the folder belongs, and the path looked for.
         {"The \"Help\" folder is missing! It belongs in the Resources folder beside the application's bin folder: "
          "%1"}},
        {"no contents file", [](const QString&) {}, {kMissingToc}},
        {"contents not well-formed",
         [](const QString& f) { writeFile(f + "/twtoc.xml", "<helpbook><chapter name='x'></helpbook>"); },
         {kInvalidToc}},
        {"contents a folder", [](const QString& f) { QDir().mkpath(f + "/twtoc.xml"); }, {kMissingToc}},
        // A contents file that is a link out of the help folder is never read.
        {"contents leading out",
         [](const QString& f) {
             writeFile(f + "/../elsewhere.xml", "<helpbook><page name='x' source='y'/></helpbook>");
             QFile::link(f + "/../elsewhere.xml", f + "/twtoc.xml");
         },
         {kMissingToc}},
    };
    for (const auto& c : cases) {
        // A fresh parent for each case keeps earlier files and links away, and the Help level
        // below it gives "/../elsewhere.xml" a place outside the book.
        folder = testsupport::freshFolder("start") + "/Help";
        QDir().mkpath(folder);
        writeFile(folder + "/QM27DTUtility.htm", page("Start", "<p>x</p>"));
        writeFile(folder + "/twindex.xml", "<helpindex/>");
        c.make(folder);
        dialogs.explanations.clear();
        // An impossible width, so that the 700 found later must come from this case's close and
        // not from the one before.
        TomewiseGlobals::TWHelpWidth = -1;
        fx.beeps = 0;
        EXPECT_EQ(run(folder), nullptr) << c.what;
        QStringList expected = c.explanations;
        // The folder is only known inside the loop, so the table carries %1 in its place; texts
        // without it stay as they are.
        expected.replaceInStrings("%1", folder);
        EXPECT_EQ(dialogs.explanations, expected) << c.what;
        EXPECT_EQ(fx.beeps, 1) << c.what;
        // The window was closed without being shown, and its close still stored its frame.
        EXPECT_EQ(TomewiseGlobals::TWHelpWidth, 700) << c.what;
        // Hidden windows are in this list too, so the failed window must be gone and not merely
        // out of sight.
        const auto windows = QApplication::topLevelWidgets();
        EXPECT_TRUE(std::none_of(windows.begin(), windows.end(), [](QWidget* t) {
            return qobject_cast<TomewiseViewer*>(t) != nullptr;
        })) << c.what;
    }
}

TEST_F(HelpWindowTest, AMissingStartPageOpensTheContentsAloneWithoutAnError)
{
    writeSmallBook();
    // Only the page goes; the contents file still names it, so its row "Start" is expected to
    // remain.
    QFile::remove(folder + "/QM27DTUtility.htm");
    TomewiseViewer* w = run(folder);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(rows(w->HelpList), (QStringList{"Start", "Outer", "Sibling"}));
    EXPECT_TRUE(w->HelpView->currentFile().isEmpty());
    EXPECT_EQ(w->HelpTabs->currentIndex(), 0);
}

TEST_F(HelpWindowTest, BadPagesAndHugeContentsStillOpen)
{
    writeSmallBook();
    // Broken HTML is shown for what it is.
    writeFile(folder + "/QM27DTUtility.htm", "<html><body><p>Unclosed <b>bold <table><tr><td>cell</div></span>");
    // One start page and P0 to P9999 make 10001 rows. The numbered pages are not written here, so
    // a row does not need its file to exist.
    QByteArray toc = "<helpbook><page name='Start' source='QM27DTUtility.htm'/>";
    for (int i = 0; i < 10000; ++i)
        toc += "<page name='P" + QByteArray::number(i) + "' source='p" + QByteArray::number(i) + ".htm'/>";
    toc += "</helpbook>";
    writeFile(folder + "/twtoc.xml", toc);
    TomewiseViewer* w = run(folder);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->HelpView->toPlainText().contains("Unclosed"));
    EXPECT_EQ(w->HelpList->ListCount(), 10001);
    EXPECT_EQ(w->HelpList->ListIndex(), 0);
}

TEST_F(HelpWindowTest, EveryPictureMissingStillOpensPaintsAndWorks)
{
    writeSmallBook();
    help::forget();
    // A new folder with nothing put in it, so no picture can be found there.
    help::setFolder(testsupport::freshFolder("no-pictures"));
    TomewiseViewer* w = run(folder);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IconCategory.isNull());
    // Grabbing renders the whole window, which runs the painting with null pictures.
    const QImage shot = w->grab().toImage();
    EXPECT_EQ(shot.size().width(), 700);
    EXPECT_TRUE(w->HelpList->itemAtRow(1)->icon(0).isNull());
    // Row 1 is the chapter "Outer"; opening it adds two rows to the three at the top, which makes
    // five.
    w->HelpList->setExpanded(1, true);
    EXPECT_EQ(w->HelpList->ListCount(), 5);
    help::forget();
}
