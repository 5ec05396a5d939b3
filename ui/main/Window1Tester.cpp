// The command tester: a small terminal onto the module's serial link, and the
// sixteen macro buttons.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include "core/Globals.h"
#include "core/LinkGuard.h"
#include "platform/SerialLink.h"
#include "platform/Text.h"
#include "ui/dialogs/CommandMacroWin.h"
#include "ui/main/JobScope.h"
#include "ui/main/TerminalText.h"
#include "ui/main/Window1.h"

#include <chrono>
#include <utility>

namespace {

const QColor kEchoColour(0x00, 0x88, 0x00);
const QColor kReceivedColour(0x00, 0x00, 0x00);
// Why a command did not go out; neither an echo nor module text.
const QColor kRefusalColour(0xCC, 0x00, 0x00);

QTextCharFormat colourFormat(const QColor& c)
{
    QTextCharFormat f;
    f.setForeground(c);
    return f;
}

// The view moves to the end of the text, as far as it can scroll.
void scrollToEnd(QTextEdit* area)
{
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// The echo replaces the terminal's selection (or goes in at its insertion
// point) in the echo colour; the insertion point ends just behind it.
void echo(QTextEdit* term, const QString& text)
{
    QTextCursor c = term->textCursor();
    c.insertText(text, colourFormat(kEchoColour));
    term->setTextCursor(c);
    scrollToEnd(term);
}

}  // namespace

void Window1::TabPanel1_Change()
{
    const bool inMain = platform::ieq(Globals::m_FirmwareStatus, "Main");
    Globals::m_TabPanel = TabPanel1->currentIndex();
    if (Globals::m_TabPanel == 2) {
        for (QPushButton* b : CommandMacroButton)
            b->setEnabled(inMain);
        if (inMain)
            TesterField->setFocus(Qt::OtherFocusReason);
    } else if (Globals::m_TabPanel == 1) {
        StatusField->setFocus(Qt::OtherFocusReason);
    }
}

namespace {

// The user looks at the terminal, not at the activity log on another page:
// the reason goes on a line of its own at the end of the terminal too.
void tellInTerminal(QTextEdit* term, const QString& reason)
{
    QTextCursor end(term->document());
    end.movePosition(QTextCursor::End);
    end.insertText("\n" + reason, colourFormat(kRefusalColour));
    term->moveCursor(QTextCursor::End);
    scrollToEnd(term);
    Globals::SetStatusText(reason, false);
}

// Whether bytes may go out now. Nothing is echoed for a refused command, so
// the terminal never shows a command that did not go out.
bool mayWrite(platform::SerialLink* link, QTextEdit* term, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    if (JobScope::running()) {
        tellInTerminal(term, JobScope::refusalText("Sending a command"));
        return false;
    }
    if (!link->isOpen()) {
        tellInTerminal(term, "The command was not sent: the serial port is not open.");
        return false;
    }
    return true;
}

}  // namespace

void Window1::linkReturned()
{
    // A closed link carried no probe.
    if (!Serial1->isOpen())
        return;
    Serial1->Flush();
    m_jobRepliesUntil = std::chrono::steady_clock::now() + kLateJobReplies;
}

void Window1::writeToModule(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // From the user's command on, what arrives answers it.
    if (std::chrono::steady_clock::now() < std::exchange(m_jobRepliesUntil, {}))
        Serial1->Flush();
    if (!Serial1->Write(bytes))
        tellInTerminal(TesterTermField, "The command was not sent completely: " + Serial1->lastError());
}

bool Window1::TesterField_KeyDown(QKeyEvent* key)
{
    QChar keyChar;
    if (key->key() == Qt::Key_Return)
        keyChar = TerminalText::kReturn;
    else if (key->key() == Qt::Key_Enter)
        keyChar = TerminalText::kEnter;
    else
        return false;
    const QString typed = TesterField->text();
    const QByteArray bytes = TerminalText::typedCommandBytes(typed, keyChar);
    // A refused command stays in the field so nothing typed is lost.
    if (!mayWrite(Serial1, TesterTermField, bytes))
        return true;
    echo(TesterTermField, TerminalText::typedCommandEcho(typed, keyChar));
    writeToModule(bytes);
    TesterField->clear();
    return true;
}

void Window1::Serial1_DataAvailable()
{
    // While a job holds the link its bytes are the job's: leave them unread.
    if (LinkGuard::busy())
        return;
    // Answers to the probes of a job that has ended go, whichever page shows.
    if (std::chrono::steady_clock::now() < m_jobRepliesUntil) {
        Serial1->ReadAll();
        return;
    }
    if (Globals::m_TabPanel != 2 || mStartup)
        return;
    const QByteArray received = Serial1->ReadAll();
    if (received.isEmpty())
        return;
    QTextCursor end(TesterTermField->document());
    end.movePosition(QTextCursor::End);
    end.insertText(TerminalText::render(received), colourFormat(kReceivedColour));
    // The next echo goes in behind the reply, unless the user has selected text.
    if (!TesterTermField->textCursor().hasSelection())
        TesterTermField->moveCursor(QTextCursor::End);
    scrollToEnd(TesterTermField);
}

void Window1::CommandMacroButton_Action(int index) { ProcessCommandMacro(index); }

void Window1::ProcessCommandMacro(int index)
{
    if (index < 0 || index >= mCommandMacroCommandText.size())
        return;
    const QString command = mCommandMacroCommandText.at(index);
    const QByteArray bytes = TerminalText::macroBytes(command);
    if (!mayWrite(Serial1, TesterTermField, bytes))
        return;
    echo(TesterTermField, "\n" + command);
    writeToModule(bytes);
}

void Window1::EditMacrosButton_Action() { CommandMacroWin::instance().Show(); }

void Window1::ClearTextButton_Action() { TesterTermField->clear(); }
