/*
 * Exercises the ways a reader can pick something in the help window (a contents row, a link in a
 * page, an index row, a search hit) and checks where each choice leads. open() lays out a book
 * with several kinds of file and two ways out of its folder, then outcomeOf() runs one action and
 * gathers what the view, status line, desktop and dialogs hold afterwards. Tables pair each source
 * or href with the expected Outcome. The recorders fx and dialogs live across the cases of a test,
 * so they have to be emptied before each action whose effects are compared.
 */
#include "HelpViewerTestSupport.h"

#include <QMouseEvent>

#include <QTextCursor>
#include <QTextDocument>

using namespace helptest;

namespace {

// Compared for equality with the whole explanation, for contents sources that lead out of the help
// folder.
const QString kRequestedFile =
    "The requested file is either invalid or could not be found or there is not enough memory to open it.";

// What a choice or a link came to.
struct Outcome {
    QString shown;    // file name now in the view ("" when unchanged)
    // An expected Outcome holds a fragment to search for, an actual one the view's whole plain
    // text. An empty expectation leaves the text unchecked.
    QString text;     // text the view shows, in part
    QString desktop;  // what went to the desktop
    QString status;   // status line
    QString dialog;   // help error explanation
};

// Demands more than it seems: the page must stay, and nothing may reach the desktop or the status
// line. Only the page's text goes unchecked.
Outcome nothing() { return Outcome{QString(), QString(), QString(), QString(), QString()}; }
// With the text left out, as for pic.png, the file name alone is compared.
Outcome shows(const QString& file, const QString& text = {})
{
    return Outcome{file, text, QString(), QString(), QString()};
}
Outcome desktop(const QString& url) { return Outcome{QString(), QString(), url, QString(), QString()}; }
Outcome status(const QString& line) { return Outcome{QString(), QString(), QString(), line, QString()}; }
Outcome dialog(const QString& text) { return Outcome{QString(), QString(), QString(), QString(), text}; }

}  // namespace

class HelpRoutingTest : public HelpWindowTest {
protected:
    // Leaves the view on pages/links.htm, a page that no table expects to be shown, so the first
    // page a case opens counts as a change. The result is null when the window did not start,
    // which callers must assert on before use.
    TomewiseViewer* open()
    {
        writeSmallBook();
        writeFile(folder + "/pages/links.htm",
                  page("Links", "<p><a href=\"shallow.htm\">inside</a> <a name=\"here\">anchor</a></p>"));
        // Pairs an upper-case extension with markup in the text. Read as HTML the tags would
        // vanish from the plain text, so finding "<b>not bold</b>" in the view proves the file was
        // shown literally.
        writeFile(folder + "/pages/notes.TXT", "<b>not bold</b> plain text");
        QImage pic(8, 8, QImage::Format_RGB32);
        pic.fill(Qt::blue);
        pic.save(folder + "/pages/pic.png", "PNG");
        // Has a picture's name but not its content; the contents case still expects it to become
        // the current file.
        writeFile(folder + "/pages/fake.png", "this is not a picture");
        writeFile(folder + "/pages/movie.mov", "x");
        writeFile(folder + "/pages/tune.wav", "x");
        // The inner ".png" must not decide the kind: the last extension makes this an HTML page.
        writeFile(folder + "/pages/a.png.htm", page("Png", "<p>Named like a picture</p>"));
        writeFile(folder + "/pages/doc.pdf", "%PDF");
        // Lies beside the help folder, not in it. The word SECRET gives a leak away even if the
        // right dialog appears as well.
        writeFile(folder + "/../outside.htm", page("Out", "<p>SECRET outside</p>"));
        // The path lies inside the book while its target lies outside, so comparing path text
        // alone would let it through.
        QFile::link(folder + "/../outside.htm", folder + "/pages/leak.htm");
        TomewiseViewer* w = run(folder);
        if (w)
            w->LoadHelpFile(folder + "/pages/links.htm", false, false, {});
        settledAll();
        fx.opened.clear();
        return w;
    }

    // Resets the recorders, runs act, lets the window settle and reads the result. fx.messages is
    // not among the things reset, so a test that compares it must clear it first.
    Outcome outcomeOf(TomewiseViewer* w, const std::function<void()>& act)
    {
        const QString before = w->HelpView->currentFile();
        w->StatusLabel->clear();
        fx.opened.clear();
        dialogs.explanations.clear();
        act();
        settledAll();
        Outcome o;
        const QString now = w->HelpView->currentFile();
        // Whole paths are compared but only the file name is reported, so pages/deep.htm comes
        // back as "deep.htm". Loading the current page again counts as unchanged.
        o.shown = now == before ? QString() : QFileInfo(now).fileName();
        o.text = w->HelpView->toPlainText();
        // Keeps the first URL alone; a test that cares how many were opened reads fx.opened
        // itself.
        o.desktop = fx.opened.isEmpty() ? QString() : fx.opened.first().toString();
        o.status = w->StatusLabel->text();
        // Joining all explanations means that a second, unexpected one breaks the equality check
        // too.
        o.dialog = dialogs.explanations.join("|");
        return o;
    }
};

// A contents source that leads out of the folder is answered by a dialog, whereas the same kind of
// target in a page's link only gets a status line, as the next test shows. Foreign schemes such as
// smb get the status line on both routes.
TEST_F(HelpRoutingTest, AContentsSourceOpensItsKindOfTopicOrGoesWhereItMay)
{
    TomewiseViewer* w = open();
    ASSERT_NE(w, nullptr);
    // The cases share one window and never return to links.htm, so neighbours that show a page
    // must name different files, or the second would read as unchanged. From doc.pdf on, the view
    // is expected to stay on a.png.htm.
    const struct {
        const char* source;
        Outcome expected;
    } cases[] = {
        {"pages/deep.htm", shows("deep.htm", "Deep page.")},
        {"pages/notes.TXT", shows("notes.TXT", "<b>not bold</b> plain text")},
        {"pages/pic.png", shows("pic.png")},
        {"pages/fake.png", shows("fake.png")},
        {"pages/movie.mov", shows("movie.mov", "can't be played here")},
        {"pages/tune.wav", shows("tune.wav", "can't be played here")},
        {"pages/a.png.htm", shows("a.png.htm", "Named like a picture")},
        {"pages/doc.pdf", nothing()},
        {"pages/missing.htm", nothing()},
        {"#here", nothing()},
        {"https://www.example.com/qm27dt", desktop("https://www.example.com/qm27dt")},
        {"mailto:support@example.com", desktop("mailto:support@example.com")},
        {"TWScript:rm -rf ~", nothing()},
        {"file:///etc/passwd", status("This link is not opened: file:///etc/passwd")},
        {"smb://server/share", status("This link is not opened: smb://server/share")},
        {"../outside.htm", dialog(kRequestedFile)},
        {"pages/../../outside.htm", dialog(kRequestedFile)},
        {"/etc/passwd", dialog(kRequestedFile)},
        {"pages/leak.htm", dialog(kRequestedFile)},
    };
    for (const auto& c : cases) {
        // One page row carrying the source, chosen from the list.
        w->HelpList->DeleteAllRows();
        QTreeWidgetItem* item = w->HelpList->AddRow("Topic");
        RowList::setItemCell(item, 2, "page");
        RowList::setItemCell(item, 3, c.source);
        // The row is selected and left to settle before the click handler is called directly, so
        // the effects of both steps are in the outcome.
        const Outcome o = outcomeOf(w, [&] {
            w->HelpList->setListIndex(0);
            settledAll();
            w->HelpList_CellClick(0);
            settledAll();
        });
        EXPECT_EQ(o.shown, c.expected.shown) << c.source;
        if (!c.expected.text.isEmpty()) {
            EXPECT_TRUE(o.text.contains(c.expected.text)) << c.source << ": " << o.text.toStdString();
        }
        EXPECT_EQ(o.desktop, c.expected.desktop) << c.source;
        EXPECT_EQ(o.status, c.expected.status) << c.source;
        EXPECT_EQ(o.dialog, c.expected.dialog) << c.source;
        // Checked for every source, not just those that point outside.
        EXPECT_FALSE(o.text.contains("SECRET")) << c.source;
    }
    // A chapter row opens nothing.
    w->HelpList->DeleteAllRows();
    // The row names a page that exists and is not the one in view, so only its kind in cell 2 can
    // be what keeps it from opening.
    QTreeWidgetItem* chapter = w->HelpList->AddFolder("Chapter");
    RowList::setItemCell(chapter, 2, "chapter");
    RowList::setItemCell(chapter, 3, "pages/deep.htm");
    EXPECT_TRUE(outcomeOf(w, [&] {
                    w->HelpList->setListIndex(0);
                    settledAll();
                    w->HelpList_CellClick(0);
                    settledAll();
                }).shown.isEmpty());
}

// Emits linkRequested directly, so hrefs that the page does not contain can be tried without a
// mouse.
TEST_F(HelpRoutingTest, LinksInAPageGoToTheDesktopTheWindowOrNowhere)
{
    TomewiseViewer* w = open();
    ASSERT_NE(w, nullptr);
    const struct {
        const char* href;
        Outcome expected;
        // False also for notes.TXT and pic.png, which open but are expected to leave no contents
        // row selected.
        bool revealed;  // the contents now show the page
    } cases[] = {
        {"shallow.htm", shows("shallow.htm", "Shallow page."), true},
        {"../QM27DTUtility.htm", shows("QM27DTUtility.htm", "Start page"), true},
        {"deep.htm#part", shows("deep.htm", "Deep page."), true},
        {"notes.TXT", shows("notes.TXT", "plain text"), false},
        {"pic.png", shows("pic.png"), false},
        {"#here", nothing(), false},
        {"missing.htm", nothing(), false},
        {"http://example.com/a b", desktop("http://example.com/a b"), false},
        {"https://example.com/", desktop("https://example.com/"), false},
        {"mailto:someone@example.com", desktop("mailto:someone@example.com"), false},
        {"TWScript:say%20hi", nothing(), false},
        {"TWScript:open http://example.com", nothing(), false},
        {"file:///etc/passwd", status("This link is not opened: file:///etc/passwd"), false},
        {"file:///x?http://example.com", status("This link is not opened: file:///x?http://example.com"), false},
        {"../../outside.htm", status("This link is not opened: ../../outside.htm"), false},
        {"leak.htm", status("This link is not opened: leak.htm"), false},
        {"doc.pdf", status("This link is not opened: doc.pdf"), false},
        {"smb://host/share", status("This link is not opened: smb://host/share"), false},
        {"javascript:alert(1)", status("This link is not opened: javascript:alert(1)"), false},
    };
    for (const auto& c : cases) {
        w->LoadHelpFile(folder + "/pages/links.htm", false, false, {});
        settledAll();
        // Starts each case with no row selected; otherwise a row revealed by an earlier case could
        // still be selected and pass for this one's.
        w->ListTOC(folder + "/pages/links.htm");
        const Outcome o = outcomeOf(w, [&] { emit w->HelpView->linkRequested(c.href); });
        EXPECT_EQ(o.shown, c.expected.shown) << c.href;
        if (!c.expected.text.isEmpty()) {
            EXPECT_TRUE(o.text.contains(c.expected.text)) << c.href;
        }
        EXPECT_EQ(o.desktop, c.expected.desktop) << c.href;
        EXPECT_EQ(o.status, c.expected.status) << c.href;
        // The one href here that raises a dialog. Its text contains the test's folder, so it is
        // built here rather than held in the table, whose dialog field this test does not compare.
        if (QString(c.href) == "missing.htm") {
            EXPECT_EQ(o.dialog, "HTMLViewer.Error (-1): The file was not found: " + folder + "/pages/missing.htm");
        } else {
            EXPECT_EQ(o.dialog, "") << c.href;
        }
        // Row 0 is a real row, so a selection means an index of zero or more.
        EXPECT_EQ(w->HelpList->ListIndex() >= 0, c.revealed) << c.href;
        EXPECT_FALSE(w->IsTWLink);
    }
}

// An outside link the desktop takes says nothing more; one nothing on this
// computer opens is named in a box, from a page's link and from a contents row.
TEST_F(HelpRoutingTest, AnOutsideLinkNothingOpensIsNamedInABox)
{
    TomewiseViewer* w = open();
    ASSERT_NE(w, nullptr);
    // Whether or not the desktop takes the link, the view must stay on this page. The name hides
    // the page() helper for the rest of the test.
    const QString page = w->HelpView->currentFile();
    for (bool handedOver : {true, false}) {
        // Sets the answer the desktop gives. The URL is recorded either way, so the desktop check
        // below holds for both values.
        fx.openResult = handedOver;
        for (const QString& href : {QString("https://www.example.com/qm27dt"), QString("mailto:support@example.com")}) {
            SCOPED_TRACE((href + (handedOver ? " handed over" : " not opened")).toStdString());
            const QStringList expected =
                handedOver
                    ? QStringList()
                    : QStringList{"Could not open " + href + ": no application on this computer is set to open it."};
            fx.messages.clear();
            EXPECT_EQ(outcomeOf(w, [&] { emit w->HelpView->linkRequested(href); }).desktop, href);
            EXPECT_EQ(fx.messages, expected);
            EXPECT_EQ(w->HelpView->currentFile(), page);

            fx.messages.clear();
            w->HelpList->DeleteAllRows();
            QTreeWidgetItem* item = w->HelpList->AddRow("Topic");
            RowList::setItemCell(item, 2, "page");
            RowList::setItemCell(item, 3, href);
            // The row is both selected and clicked, yet the expected list holds a single message,
            // so the two steps together may raise only one box.
            EXPECT_EQ(outcomeOf(w,
                                [&] {
                                    w->HelpList->setListIndex(0);
                                    settledAll();
                                    w->HelpList_CellClick(0);
                                    settledAll();
                                })
                          .desktop,
                      href);
            EXPECT_EQ(fx.messages, expected);
        }
    }
}

TEST_F(HelpRoutingTest, AClickedLinkArrivesAsThePageWroteItAndTheStatusLineNamesItsTarget)
{
    TomewiseViewer* w = open();
    ASSERT_NE(w, nullptr);
    // The capitals and the %20 escapes would show up any tidying of the address between the page
    // and the signal.
    writeFile(folder + "/pages/click.htm",
              page("Click",
                   "<p><a href=\"TWScript:say%20hi\">script</a></p><p><a href=\"shallow.htm\">go</a></p>"
                   "<p><a href=\"HTTPS://Example.com/A%20B\">web</a></p>"));
    w->LoadHelpFile(folder + "/pages/click.htm", false, false, {});
    settledAll();
    w->resize(700, 500);
    w->show();
    ASSERT_TRUE(waitUntil([&] { return w->HelpView->isVisible(); }));
    QStringList requested;
    QObject::connect(w->HelpView, &HtmlView::linkRequested, w, [&](const QString& h) { requested << h; });
    // Finds a point inside a link's text. find() returns the first match, so the label must not
    // occur earlier in the page. Moving one character past the match's start, after the "w" of
    // "web", keeps the point off the link's edge. cursorRect() answers in viewport coordinates,
    // which is why the events go to the viewport.
    auto centreOf = [&](const QString& text) {
        QTextCursor c = w->HelpView->document()->find(text);
        c.setPosition(c.selectionStart() + 1);
        return w->HelpView->cursorRect(c).center();
    };
    // The release lists no held buttons because the left one is already up by then.
    auto click = [&](const QString& text) {
        const QPoint at = centreOf(text);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->HelpView->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->HelpView->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w->HelpView->viewport(), &press);
        QApplication::sendEvent(w->HelpView->viewport(), &release);
        settledAll();
    };
    // Reads the status line straight after the event, with no settling in between.
    auto hover = [&](const QString& text) {
        const QPoint at = centreOf(text);
        QMouseEvent move(QEvent::MouseMove, at, w->HelpView->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w->HelpView->viewport(), &move);
        return w->StatusLabel->text();
    };
    EXPECT_EQ(hover("web"), "HTTPS://Example.com/A%20B");
    EXPECT_EQ(hover("script"), "Click to Run Script");
    EXPECT_EQ(hover("go"), "");
    fx.opened.clear();
    click("web");
    click("script");
    // Comes last because it leaves click.htm, after which the other links could no longer be
    // found.
    click("go");
    EXPECT_EQ(requested, (QStringList{"HTTPS://Example.com/A%20B", "TWScript:say%20hi", "shallow.htm"}));
    // Three links were requested, but only the web address may reach the desktop.
    ASSERT_EQ(fx.opened.size(), 1);
    EXPECT_TRUE(w->HelpView->currentFile().endsWith("pages/shallow.htm"));
}

TEST_F(HelpRoutingTest, IndexAndSearchChoicesOpenTheirPageAndRevealItInTheContents)
{
    TomewiseViewer* w = open();
    ASSERT_NE(w, nullptr);
    QTreeWidgetItem* topic = w->IndexList->AddRow("Deep topic");
    RowList::setItemCell(topic, 2, "topic");
    RowList::setItemCell(topic, 3, "pages/deep.htm");
    // Nothing selected: nothing opens.
    EXPECT_TRUE(outcomeOf(w, [&] { w->GetSelectedTopic(0, 1); }).shown.isEmpty());
    settledAll();
    // Choosing the row opens it (the list's own change event).
    EXPECT_EQ(outcomeOf(w, [&] { w->IndexList->setListIndex(0); }).shown, "deep.htm");
    settledAll();
    // The index row reads "Deep topic" and the contents row "Deep", so the row is found by its
    // page and not by its label.
    EXPECT_EQ(w->HelpList->List(w->HelpList->ListIndex()), "Deep");

    // A search row holds its source in cell 1 and needs no kind.
    QTreeWidgetItem* hit = w->SearchList->AddRow("Other");
    RowList::setItemCell(hit, 1, "pages/other.htm");
    RowList::setItemCell(hit, 2, "other");
    EXPECT_EQ(outcomeOf(w, [&] { w->SearchList->setListIndex(0); }).shown, "other.htm");
    settledAll();
    EXPECT_EQ(w->HelpList->List(w->HelpList->ListIndex()), "Other");
}

// Drives the engine directly instead of through run(), with one engine serving all three blanks.
TEST_F(HelpRoutingTest, ABlankSearchStartShowsTheHomePageAndSaysNoMatches)
{
    writeSmallBook();
    Globals::appHelpFolder = folder;
    TomewiseGlobals::Tomewise = std::make_unique<TomewiseEngine>();
    for (const char* blank : {"", " ", "  "}) {
        fx.beeps = 0;
        TomewiseGlobals::Tomewise->RunSearch(blank);
        flush();
        settledAll();
        // Fetched anew in each round, since a further request may replace the window and leave an
        // old pointer dangling.
        auto* w = dynamic_cast<TomewiseViewer*>(TomewiseEngine::openViewer());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->HelpTabs->currentIndex(), 2);
        EXPECT_EQ(w->StatusLabel->text(), "Sorry, No Matches Were Found.");
        EXPECT_EQ(fx.beeps, 1);
        // Also holds for the blanks made of spaces: they do not stay in the field.
        EXPECT_TRUE(w->SearchField->text().isEmpty());
        EXPECT_TRUE(w->HelpView->currentFile().endsWith("QM27DTUtility.htm"));
        EXPECT_EQ(w->HelpList->List(w->HelpList->ListIndex()), "Start");
        EXPECT_TRUE(dialogs.shown.isEmpty());
    }
}
