// The document viewer, the about box and the new-firmware notice.
#include "core/App.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/dialogs/DocumentFile.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>

using namespace dlgtest;

namespace {

// Checks three windows that show text to the user and react to clicks and keys. The viewer takes
// its document from Globals::fileToDisplay at the moment instance() builds it, so each test sets
// that global first and closes the viewer before expecting another document. Failures are read
// from the recorded messages rather than from real message boxes. Several tests ask isClosed()
// through a reference after the window has closed, so a closed window must stay allocated until
// they are done with it. The notice is run modally, with its clicks queued beforehand.
class Viewer : public DialogTest {};
class About : public DialogTest {};
class Notice : public DialogTest {};

// Sends one left-button event straight to the widget, so neither the real pointer nor the window's
// place on screen matters.
void mouse(QWidget* w, QEvent::Type type)
{
    const QPointF at(10, 10);
    // The buttons argument is the state after the event: on a release the left button is no longer
    // held, so it is NoButton there.
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST_F(Viewer, ChoosesItsDocumentAndTitleByName)
{
    mainWindow();
    // The trailing slash is part of the value, because file names are appended to it directly.
    const QString firmware = testsupport::freshFolder("firmware") + "/";
    Globals::m_FolderPath = firmware;
    writeFile(firmware + "ffwnotes.rtf", "{\\rtf1 Release {\\b notes}\\par}");
    struct Case {
        QString name;
        QString title;
        QString message;  // empty: the document loads
    };
    // The title is matched without regard to case but the file is not: "license.RTF" gets the
    // licence title and still ends in the error, as no file of that exact name was written. An
    // unknown name gets an empty title, and an empty name leaves the brackets in the message
    // empty.
    const Case cases[] = {
        {"License.rtf", "QM27DT License Agreement", ""},
        {"license.RTF", "QM27DT License Agreement", "ERROR: File not found! (license.RTF)"},
        {"ffwnotes.rtf", "QM27DT Firmware Release Notes", ""},
        {"", "", "ERROR: File not found! ()"},
        {"other.rtf", "", "ERROR: File not found! (other.rtf)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        effects.messages.clear();
        // Has to be set before instance(), which reads it while building the viewer.
        Globals::fileToDisplay = c.name;
        LicenseView& v = LicenseView::instance();
        EXPECT_EQ(v.title(), c.title);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(effects.messages.isEmpty());
            EXPECT_FALSE(v.isClosed());
            EXPECT_FALSE(v.TextArea1->toPlainText().isEmpty());
            EXPECT_FALSE(v.ProgressWheel1->isVisible());
            // Without this the next row would get the same viewer back, still showing this
            // document.
            v.Close();
        } else {
            EXPECT_EQ(effects.messages, QStringList{c.message});
            // After a failed load the viewer has closed itself, yet the returned reference must
            // still be usable for this check.
            EXPECT_TRUE(v.isClosed());
            EXPECT_EQ(LicenseView::existing(), nullptr);
        }
    }
}

// Notes from the server can be of any size: past the bound they come as plain
// text under a line that says so, with every word still there.
TEST_F(Viewer, LargeNotesAreShownAsPlainTextWithALineSayingSo)
{
    mainWindow();
    const QString firmware = testsupport::freshFolder("large") + "/";
    Globals::m_FolderPath = firmware;
    // One size is well below the bound and one is 1000 bytes past it, so both ways of showing the
    // notes are covered.
    for (const qint64 size : {qint64(1000), dialogs::kLargestFormattedDocument + 1000}) {
        SCOPED_TRACE(size);
        QByteArray rtf = "{\\rtf1 ";
        int words = 0;
        // Italic and bold words alternate, starting with italic, so words / 2 of them are bold.
        // For size 1000 the opening takes 7 bytes and each word 10, so the loop stops at 1007
        // bytes with 100 words, 50 of them bold.
        while (rtf.size() < size) {
            rtf += (words % 2 ? "{\\b bold} " : "{\\i word} ");
            ++words;
        }
        rtf += "last}";
        writeFile(firmware + "ffwnotes.rtf", rtf);
        Globals::fileToDisplay = "ffwnotes.rtf";
        LicenseView& v = LicenseView::instance();
        const QString text = v.TextArea1->toPlainText();
        // The finished file is never shorter than size, so the larger one is certain to be past
        // the bound.
        const bool plain = size > dialogs::kLargestFormattedDocument;
        EXPECT_EQ(text.startsWith("This document is too large to show with its formatting ("), plain);
        // The final word shows that the text was not cut off, and the count below that nothing in
        // between was lost.
        EXPECT_TRUE(text.endsWith("last"));
        EXPECT_EQ(text.count("bold"), words / 2);
        v.Close();
    }
}

TEST_F(Viewer, OpenViewerIsNotReloadedAndEscapeCloses)
{
    Globals::fileToDisplay = "License.rtf";
    LicenseView& v = LicenseView::instance();
    const QString shown = v.TextArea1->toPlainText();
    // Changed while the viewer is open: the second instance() must return the same window with its
    // text and title untouched.
    Globals::fileToDisplay = "ffwnotes.rtf";
    EXPECT_EQ(&LicenseView::instance(), &v);
    EXPECT_EQ(v.TextArea1->toPlainText(), shown);
    EXPECT_EQ(v.title(), "QM27DT License Agreement");
    // Keys go to the text area, not the window, so this also covers the case where the child
    // widget would take them first.
    key(v.TextArea1, Qt::Key_Return);
    EXPECT_FALSE(v.isClosed());
    key(v.TextArea1, Qt::Key_Escape);
    EXPECT_TRUE(v.isClosed());
}

TEST_F(About, ShowsVersionAndOpensTheAgreementInTheViewer)
{
    mainWindow();
    AboutWindow& about = AboutWindow::instance();
    EXPECT_EQ(about.StaticText2->text(), "Version " + App::ShortVersion());
    EXPECT_EQ(about.StaticText1->text(), "Tarnwell QM27DT Utility");
    EXPECT_EQ(about.StaticText3->text(), "All Rights Reserved");

    about.PushButton1->click();
    LicenseView* viewer = LicenseView::existing();
    ASSERT_NE(viewer, nullptr);
    // The about box gives the viewer a title of its own; opened directly by file name, the same
    // licence is titled "QM27DT License Agreement".
    EXPECT_EQ(viewer->title(), "QM27DT Utility License Agreement");
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_NE(viewer->TextArea1->toPlainText().indexOf("Software License Agreement"), -1);

    // Again: the same viewer, not reloaded, same title.
    viewer->TextArea1->setPlainText("marker");
    about.PushButton1->click();
    EXPECT_EQ(LicenseView::existing(), viewer);
    EXPECT_EQ(viewer->TextArea1->toPlainText(), "marker");
    EXPECT_EQ(viewer->title(), "QM27DT Utility License Agreement");
    EXPECT_FALSE(about.isClosed());

    // Each lives on its own.
    about.PushButton2->click();
    EXPECT_TRUE(about.isClosed());
    EXPECT_EQ(LicenseView::existing(), viewer);
    EXPECT_TRUE(effects.messages.isEmpty());
}

TEST_F(About, MissingLicenceIsReportedOnceAndTheAboutBoxStays)
{
    QFile::remove(helpFolder + "/License.rtf");
    AboutWindow& about = AboutWindow::instance();
    for (int use = 1; use <= 2; ++use) {
        about.PushButton1->click();
        // Messages are not cleared between uses, so the count must equal the number of clicks: 1,
        // then 2.
        EXPECT_EQ(effects.messages.size(), use);
        // The failed viewer must be gone each time, or the second click would find it instead of
        // trying the file again.
        EXPECT_EQ(LicenseView::existing(), nullptr);
        EXPECT_FALSE(about.isClosed());
    }
    EXPECT_EQ(effects.messages.first(), "ERROR: File not found! (License.rtf)");
}

TEST_F(About, ReturnClosesEscapeDoesNotAndAClickClosesOnRelease)
{
    AboutWindow& about = AboutWindow::instance();
    key(about.StaticText1, Qt::Key_Escape);
    EXPECT_FALSE(about.isClosed());
    EXPECT_EQ(&AboutWindow::instance(), &about);  // the About command again: same box
    key(about.StaticText1, Qt::Key_Return);
    EXPECT_TRUE(about.isClosed());

    // The first box is closed, so this builds a new one for the mouse part.
    AboutWindow& again = AboutWindow::instance();
    mouse(&again, QEvent::MouseButtonPress);
    // The press alone must leave the box open; only the release that follows closes it.
    EXPECT_FALSE(again.isClosed());
    mouse(&again, QEvent::MouseButtonRelease);
    EXPECT_TRUE(again.isClosed());

    // A click on a label inside the group box reaches the window.
    AboutWindow& third = AboutWindow::instance();
    mouse(third.StaticText4, QEvent::MouseButtonPress);
    mouse(third.StaticText4, QEvent::MouseButtonRelease);
    EXPECT_TRUE(third.isClosed());
}

TEST_F(Notice, AnswersOkOnlyThroughCloseAndKeepsOpenForReleaseNotes)
{
    Window1& main = mainWindow();
    const QString firmware = testsupport::freshFolder("firmware") + "/";
    Globals::m_FolderPath = firmware;
    writeFile(firmware + "qm27DTfwnotes.rtf", "{\\rtf1 notes\\par}");

    // Whatever the release notes command does, it does it once per press,
    // and the notice stays open and waiting.
    int afterOne = -1, afterTwo = -1;
    bool stillOpen = false;
    bool keysIgnored = false;
    // A leftover value, so that the empty check inside the loop proves that opening the notice
    // clears the answer.
    Globals::m_MessageWindowResponse = "stale";
    soon([&] {
        MessageWindow& n = MessageWindow::instance();
        key(n.StaticText1, Qt::Key_Return);
        key(n.StaticText1, Qt::Key_Escape);
        // Kept in a local because the notice no longer exists once ShowModal() returns.
        keysIgnored = !n.isClosed();
        n.PushButton1->click();
        afterOne = effects.events.size();
        n.PushButton1->click();
        afterTwo = effects.events.size();
        stillOpen = !n.isClosed();
        // Still empty after two presses of the release notes button; only the next click gives an
        // answer.
        EXPECT_TRUE(Globals::m_MessageWindowResponse.isEmpty());
        n.PushButton2->click();
    });
    MessageWindow::instance().ShowModal();
    EXPECT_TRUE(keysIgnored);
    EXPECT_TRUE(stillOpen);
    // Compares counts instead of naming an event. It also fails if the queued function never ran,
    // since both would still be -1 and -1 is not 2 times -1.
    EXPECT_EQ(afterTwo, 2 * afterOne);
    EXPECT_EQ(Globals::m_MessageWindowResponse, "Ok");
    EXPECT_EQ(MessageWindow::existing(), nullptr);
    (void)main;

    // The close box leaves the answer empty; a new notice starts empty again.
    soon([] { MessageWindow::instance().close(); });
    // The answer was "Ok" from the first notice, so finding it empty afterwards shows that it was
    // reset.
    MessageWindow::instance().ShowModal();
    EXPECT_TRUE(Globals::m_MessageWindowResponse.isEmpty());
}

TEST_F(Notice, Layout)
{
    MessageWindow& n = MessageWindow::instance();
    auto rect = [&](const char* name) { return n.content()->findChild<QWidget*>(name)->geometry(); };
    EXPECT_EQ(rect("StaticText1"), QRect(36, 35, 284, 20));
    EXPECT_EQ(rect("PushButton1"), QRect(20, 86, 163, 20));
    EXPECT_EQ(rect("PushButton2"), QRect(244, 86, 69, 20));
    EXPECT_EQ(n.PushButton1->text(), "View Release Notes");
    EXPECT_EQ(n.StaticText1->text(), "New firmware is available for your QM27DT.");
}
