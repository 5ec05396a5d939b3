// The command tester: what a typed command or a macro puts on the line and
// in the terminal, how received bytes are shown, and when the terminal keeps
// its hands off the link.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>

#include "core/LinkGuard.h"
#include "tests/support/MainWindowFixture.h"
#include "ui/dialogs/CommandMacroWin.h"
#include "ui/main/TerminalText.h"

namespace {

using testsupport::Pty;
using testsupport::pump;
using testsupport::waitUntil;
using namespace std::chrono_literals;

TEST(TerminalText, TypedCommandGoesOutTrimmedAsOneString)
{
    struct Case {
        QString typed;
        QChar key;
        QByteArray sent;
    };
    const Case cases[] = {
        {"  V;  ", TerminalText::kReturn, "V;"},    {"", TerminalText::kReturn, ""},
        {"V;", TerminalText::kEnter, "V;"},  // Enter ends a command like Return
        {"\tA B;\t", TerminalText::kEnter, "A B;"}, {"D", TerminalText::kReturn, "D"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalText::typedCommandBytes(c.typed, c.key), c.sent) << c.typed.toStdString();
    EXPECT_EQ(TerminalText::typedCommandEcho("  V;  ", TerminalText::kReturn), QString("\n  V;  \r"));
    // Enter's character 3 has no glyph: a box would stand for it.
    EXPECT_EQ(TerminalText::typedCommandEcho("  V;  ", TerminalText::kEnter), QString("\n  V;  "));
    EXPECT_EQ(TerminalText::typedCommandEcho("", TerminalText::kEnter), QString("\n"));
}

TEST(TerminalText, BytesOutsidePrintableAsciiShowAsHex)
{
    struct Case {
        QByteArray bytes;
        QString shown;
    };
    const Case cases[] = {
        {"\r\n", "\\xD\\xA"}, {QByteArray(1, '\0'), "\\x0"}, {"\x7f", "\\x7F"},          {"\xff", "\\xFF"},
        {" ~", " ~"},         {"V1.23;", "V1.23;"},          {"\x1f\x80", "\\x1F\\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalText::render(c.bytes), c.shown) << c.bytes.toHex().toStdString();
}

class TesterTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        openReady();
    }
    void press(Qt::Key key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Return ? "\r" : "\x03");
        QApplication::sendEvent(w->TesterField, &e);
    }
    // The colour of the terminal's character at pos.
    QColor colourAt(int pos)
    {
        QTextCursor c(w->TesterTermField->document());
        c.setPosition(pos);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        return c.charFormat().foreground().color();
    }
    QString term() const { return w->TesterTermField->toPlainText(); }
    static inline const QColor kGreen{0x00, 0x88, 0x00};
};

TEST_F(TesterTest, TypedCommandIsWrittenTrimmedAndEchoedInGreen)
{
    Pty module;
    linkTo(module);
    showPage(2);
    w->TesterField->setText("  V;  ");
    press(Qt::Key_Return);
    EXPECT_EQ(module.receive(2), QByteArray("V;"));
    // Return's character becomes a line break, so the answer starts a new line.
    EXPECT_EQ(term(), QString("\n  V;  \n"));
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(colourAt(i), kGreen) << i;
    EXPECT_TRUE(w->TesterField->text().isEmpty());

    // Return on an empty entry writes nothing and echoes a line break and the key.
    press(Qt::Key_Return);
    EXPECT_TRUE(module.receiveFor(150ms).isEmpty());
    EXPECT_EQ(term(), QString("\n  V;  \n\n\n"));

    // Enter sends the same bytes as Return.
    w->TesterField->setText("V; ");
    press(Qt::Key_Enter);
    EXPECT_EQ(module.receive(2), QByteArray("V;"));
}

TEST_F(TesterTest, OtherKeysReachTheField)
{
    QKeyEvent e(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_FALSE(w->TesterField_KeyDown(&e));
}

TEST_F(TesterTest, ReceivedBytesAreAppendedInBlackAtTheEnd)
{
    Pty module;
    linkTo(module);
    showPage(2);
    w->TesterField->setText("V;");
    press(Qt::Key_Return);
    // The insertion point is put elsewhere; the answer still goes at the end.
    QTextCursor c = w->TesterTermField->textCursor();
    c.setPosition(0);
    w->TesterTermField->setTextCursor(c);
    module.send(QByteArray("V1.23;\r\n\x00\x7f\xff", 11));
    const QString expectedTail = "V1.23;\\xD\\xA\\x0\\x7F\\xFF";
    ASSERT_TRUE(waitUntil([&] { return term().endsWith(expectedTail); })) << term().toStdString();
    EXPECT_EQ(term(), "\nV;\n" + expectedTail);
    EXPECT_EQ(colourAt(term().size() - 1), QColor(Qt::black));
    EXPECT_EQ(colourAt(4), QColor(Qt::black));
}

TEST_F(TesterTest, BytesWaitInThePortWhileTheTerminalMayNotShowThem)
{
    Pty module;
    linkTo(module);
    // Another page shows: nothing is read.
    showPage(0);
    module.send("ab");
    ASSERT_TRUE(waitUntil([&] { return w->Serial1->hasInput(); }));
    pump(100ms);
    EXPECT_TRUE(term().isEmpty());
    // Start-up: nothing is read either.
    showPage(2);
    w->mStartup = true;
    module.send("c");
    pump(150ms);
    EXPECT_TRUE(term().isEmpty());
    w->mStartup = false;
    // The next arrival on the Command Tester page shows all of them together.
    module.send("d");
    ASSERT_TRUE(waitUntil([&] { return term() == "abcd"; })) << term().toStdString();
}

// What arrives while a job holds the link is the job's: left for it, and gone
// when it ends, as is a late reply to its probes; what comes after them shows.
TEST_F(TesterTest, AJobsBytesAndItsLateRepliesNeverReachTheTerminal)
{
    Pty module;
    linkTo(module);
    showPage(2);
    {
        LinkGuard guard("the version check");
        module.send(";");
        pump(150ms);
        EXPECT_TRUE(term().isEmpty());
        EXPECT_TRUE(w->Serial1->hasInput());
    }
    module.send(";");
    pump(Window1::kLateJobReplies + 200ms);
    module.send("e");
    ASSERT_TRUE(waitUntil([&] { return !term().isEmpty(); })) << term().toStdString();
    pump(100ms);
    EXPECT_EQ(term(), "e");

    // The user's command ends the wait for late replies: its answer shows at once.
    {
        LinkGuard guard("the version check");
    }
    w->TesterField->setText("V;");
    press(Qt::Key_Return);
    ASSERT_EQ(module.receive(2), "V;");
    module.send("V1.23;");
    ASSERT_TRUE(waitUntil([&] { return term().endsWith("V1.23;"); })) << term().toStdString();
    EXPECT_EQ(term(), "e\nV;\nV1.23;");
}

TEST_F(TesterTest, MacroGoesOutExactlyAsStored)
{
    Pty module;
    linkTo(module);
    showPage(2);
    const QString odd = QString::fromLatin1("  A\tB;\x01 \xe9");
    w->mCommandMacroCommandText[3] = odd;
    w->CommandMacroButton[3]->setEnabled(true);
    w->CommandMacroButton[3]->click();
    EXPECT_EQ(module.receive(9), QByteArray("  A\tB;\x01 \xe9"));
    EXPECT_EQ(term(), "\n" + odd);
    EXPECT_EQ(colourAt(1), kGreen);
    EXPECT_EQ(colourAt(term().size() - 1), kGreen);
    // No key character follows, so the answer continues on the same line.
    module.send("OK");
    ASSERT_TRUE(waitUntil([&] { return term().endsWith("OK"); }));
    EXPECT_EQ(w->TesterTermField->document()->blockCount(), 2);

    // An empty macro echoes only a line break and writes nothing.
    w->ProcessCommandMacro(0);
    EXPECT_TRUE(module.receiveFor(150ms).isEmpty());
    EXPECT_EQ(term(), "\n" + odd + "OK\n");
}

TEST_F(TesterTest, EchoReplacesTheSelectionAndItsColourEndsWithIt)
{
    Pty module;
    linkTo(module);
    showPage(2);
    module.send("0123456789");
    ASSERT_TRUE(waitUntil([&] { return term() == "0123456789"; }));
    QTextCursor c = w->TesterTermField->textCursor();
    c.setPosition(2);
    c.setPosition(5, QTextCursor::KeepAnchor);
    w->TesterTermField->setTextCursor(c);
    w->mCommandMacroCommandText[1] = "V;";
    w->ProcessCommandMacro(1);
    EXPECT_EQ(term(), QString("01\nV;56789"));
    EXPECT_EQ(colourAt(3), kGreen);
    EXPECT_EQ(colourAt(4), kGreen);
    EXPECT_EQ(colourAt(5), QColor(Qt::black));
    EXPECT_EQ(module.receive(2), QByteArray("V;"));
}

TEST_F(TesterTest, BusyLinkRefusesCommandsAndKeepsTheText)
{
    Pty module;
    linkTo(module);
    showPage(2);
    w->mCommandMacroCommandText[0] = "V;";
    {
        LinkGuard guard("the firmware load");
        w->TesterField->setText("V;");
        press(Qt::Key_Return);
        w->ProcessCommandMacro(0);
        EXPECT_TRUE(module.receiveFor(150ms).isEmpty());
        EXPECT_EQ(w->TesterField->text(), QString("V;"));
        // No echo of what did not go out; the reason, where the user looks and in the log.
        const QString refusal = LinkGuard::refusalText("Sending a command");
        EXPECT_EQ(term(), "\n" + refusal + "\n" + refusal);
        EXPECT_NE(colourAt(1), kGreen);
        EXPECT_EQ(log().count(refusal), 2) << log().toStdString();
    }
}

TEST_F(TesterTest, ClosedOrVanishedPortGivesAStatusLine)
{
    showPage(2);
    // Never opened.
    w->TesterField->setText("V;");
    press(Qt::Key_Return);
    EXPECT_TRUE(log().contains("The command was not sent: the serial port is not open.")) << log().toStdString();
    EXPECT_EQ(term(), "\nThe command was not sent: the serial port is not open.");
    EXPECT_EQ(w->TesterField->text(), QString("V;"));

    // Opened, then the module's end goes away.
    Pty module;
    linkTo(module);
    module.closeMaster();
    w->StatusField->clear();
    w->mCommandMacroCommandText[2] = "V;";
    w->ProcessCommandMacro(2);
    w->TesterField->setText("V;");
    press(Qt::Key_Return);
    EXPECT_TRUE(log().contains("The command was not sent")) << log().toStdString();
    EXPECT_TRUE(term().contains("The command was not sent")) << term().toStdString();
}

TEST_F(TesterTest, PageChangeSetsMacroButtonsByModuleState)
{
    struct Case {
        const char* state;
        bool enabled;
    };
    const Case cases[] = {{"Unknown", false}, {"Bootloader", false}, {"main", true}, {"Main", true}};
    QApplication::setActiveWindow(w);
    for (const Case& c : cases) {
        showPage(0);
        w->ClearTextButton->setFocus();
        Globals::m_FirmwareStatus = c.state;
        w->TabPanel1->setCurrentIndex(2);
        EXPECT_EQ(Globals::m_TabPanel, 2);
        for (QPushButton* b : w->CommandMacroButton)
            EXPECT_EQ(b->isEnabled(), c.enabled) << c.state;
        EXPECT_EQ(w->TesterField->hasFocus(), c.enabled) << c.state;
        // A state change while the page shows leaves the buttons as they are.
        Globals::m_FirmwareStatus = c.enabled ? "Unknown" : "Main";
        EXPECT_EQ(w->CommandMacroButton[5]->isEnabled(), c.enabled);
    }
    w->TabPanel1->setCurrentIndex(1);
    EXPECT_EQ(Globals::m_TabPanel, 1);
    EXPECT_TRUE(w->StatusField->hasFocus());
}

TEST_F(TesterTest, ClearEmptiesTheTerminalAndEditMacrosShowsTheEditor)
{
    w->TesterTermField->setPlainText("old answers");
    w->ClearTextButton->click();
    EXPECT_TRUE(term().isEmpty());

    w->mCommandMacroButtonText[0] = "Version";
    w->EditMacrosButton->click();
    CommandMacroWin* editor = CommandMacroWin::existing();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->MacroField[0]->text(), QString("Version"));
    editor->Close();
    QApplication::processEvents();
}

}  // namespace
