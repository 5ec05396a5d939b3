#include "tests/support/MainWindowFixture.h"

#include "help/engine/TomewiseEngine.h"
#include "help/viewer/HtmlView.h"
#include "help/viewer/TomewiseViewer.h"

#include "core/MenuBar1.h"

#include <QDir>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Help opens the book of the build tree on its start page, and the browser
// command finds the same book where it looks for it.
TEST_F(MainWindowTest, HelpMenuOpensTheBookInTheWindowAndInTheBrowser)
{
    open();
    TomewiseViewer::registerWithEngine();
    TomewiseGlobals::Tomewise = std::make_unique<TomewiseEngine>();
    MenuBar1::dispatch("HelpQM27DTUtilHelp");
    auto* help = dynamic_cast<TomewiseViewer*>(TomewiseEngine::openViewer());
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    // The start page is shown once the page check has laid it out.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !help->HelpView->checking(); }, std::chrono::seconds(60)));
    EXPECT_EQ(QFileInfo(help->HelpView->currentFile()).fileName(), "QM27DTUtility.htm");
    EXPECT_TRUE(help->HelpView->toPlainText().contains("QM27DT Utility"));
    help->close();

    fx.opened.clear();
    MenuBar1::dispatch("BrowserHelp");
    ASSERT_EQ(fx.opened.size(), 1);
    const QString page = fx.opened.first().toLocalFile();
    EXPECT_TRUE(QFileInfo(page).isFile()) << page.toStdString();
    EXPECT_EQ(readAll(page), readAll(testsupport::sourceDir() + "/resources/Help/QM27DTUtility.htm"));
    TomewiseGlobals::Tomewise.reset();
    help::setViewerMaker(nullptr);
}
