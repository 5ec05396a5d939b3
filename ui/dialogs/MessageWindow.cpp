/*
 * Announces new firmware and records how the window was left. Opening it empties
 * Globals::m_MessageWindowResponse and the Close button sets "Ok", so leaving by the title bar's
 * close box keeps the response empty.
 */
#include "ui/dialogs/MessageWindow.h"

#include "core/Globals.h"
#include "ui/dialogs/MainWindowHooks.h"

#include <QLabel>
#include <QPushButton>

namespace {
dialogs::Getter<MessageWindow> g_getter;
}

MessageWindow& MessageWindow::instance() { return g_getter.get(); }
MessageWindow* MessageWindow::existing() { return g_getter.existing(); }

dialogs::WindowProps MessageWindow::props() const
{
    dialogs::WindowProps p;
    p.size = QSize(333, 120);
    p.frame = dialogs::Frame::Document;
    p.title = "QM27DT New Firmware";
    p.overParent = true;
    return p;
}

void MessageWindow::CreateControls()
{
    StaticText1 = makeLabel("StaticText1", 36, 35, 284, 20, "New firmware is available for your QM27DT.");
    StaticText1->setWordWrap(true);
    PushButton1 = makeButton("PushButton1", 20, 86, 163, 20, "View Release Notes");
    PushButton2 = makeButton("PushButton2", 244, 86, 69, 20, "Close");
    setTabOrder(PushButton1, PushButton2);
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
}

void MessageWindow::Event_Open() { Globals::m_MessageWindowResponse.clear(); }

// The window stays open, and whether the notes could be shown is ignored.
void MessageWindow::PushButton1_Action() { dialogs::showMainReleaseNotes(); }

void MessageWindow::PushButton2_Action()
{
    // Stored before Close(), which emits closed() before it returns, so whoever waits for that
    // signal already finds the response.
    Globals::m_MessageWindowResponse = "Ok";
    Close();
}
