/*
 * Asks a question and leaves the answer in a flag of the main window, reached through the hooks,
 * instead of returning it. Event_Open() clears the flag, YesButton_Action() sets it, and
 * CancelButton_Action() only closes and so leaves it cleared. Both text labels start empty.
 */
#include "ui/dialogs/MyYesWindow.h"

#include "ui/dialogs/MainWindowHooks.h"
#include "ui/dialogs/ProgramIcon.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace {
dialogs::Getter<MyYesWindow> g_getter;
}

MyYesWindow& MyYesWindow::instance() { return g_getter.get(); }
MyYesWindow* MyYesWindow::existing() { return g_getter.existing(); }

dialogs::WindowProps MyYesWindow::props() const
{
    dialogs::WindowProps p;
    p.size = QSize(509, 185);
    p.frame = dialogs::Frame::Sheet;
    p.minimiseBox = true;
    p.resizable = true;
    return p;
}

void MyYesWindow::CreateControls()
{
    GroupBox1 = new QGroupBox(content());
    place(GroupBox1, "GroupBox1", 7, 24, 495, 121, "LT");
    // The labels and the icon lie inside the group box, given in window coordinates.
    LabelText2 = makeLabel("LabelText2", 80, 89, 410, 48, QString());
    LabelText2->setWordWrap(true);
    LabelText = makeLabel("LabelText", 80, 39, 410, 48, QString());
    LabelText->setFont(dialogs::pixelFont(14, true));
    LabelText->setWordWrap(true);
    Canvas1 = makeCanvas("Canvas1", 14, 39, 48, 48);
    Canvas1->setPixmap(dialogs::icon48());
    YesButton = makeButton("YesButton", 318, 157, 80, 20, "Yes", "LB");
    CancelButton = makeButton("CancelButton", 410, 157, 80, 20, "Cancel", "LB");
    setCancelButton(CancelButton);
    connect(YesButton, &QPushButton::clicked, this, [this] { YesButton_Action(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Action(); });
}

// Clearing the flag here keeps the "Yes" of an earlier question from answering this one.
void MyYesWindow::Event_Open() { dialogs::setMainYesResponse(false); }

// Space presses the focused button, so a stray key on a sheet that has just come to the front
// declines instead of accepting.
void MyYesWindow::Event_Activate() { CancelButton->setFocus(Qt::ActiveWindowFocusReason); }

bool MyYesWindow::event(QEvent* e)
{
    const bool handled = DialogWindow::event(e);
    // The null check covers an activation that arrives before CreateControls() has made the
    // button.
    if (e->type() == QEvent::WindowActivate && CancelButton)
        Event_Activate();
    return handled;
}

void MyYesWindow::YesButton_Action()
{
    // Stored before Close(), so code that goes on once the sheet is closed already finds the
    // answer.
    dialogs::setMainYesResponse(true);
    Close();
}

void MyYesWindow::CancelButton_Action() { Close(); }
