/*
 * Lays out an icon, a wrapped bold text and one button. The text label starts empty, so whoever
 * shows the sheet has to fill it in after the window has been built.
 */
#include "ui/dialogs/MyMsgBoxWin.h"

#include "ui/dialogs/ProgramIcon.h"

#include <QLabel>
#include <QPushButton>

namespace {
dialogs::Getter<MyMsgBoxWin> g_getter;
}

MyMsgBoxWin& MyMsgBoxWin::instance() { return g_getter.get(); }
MyMsgBoxWin* MyMsgBoxWin::existing() { return g_getter.existing(); }

dialogs::WindowProps MyMsgBoxWin::props() const
{
    dialogs::WindowProps p;
    p.size = QSize(382, 137);
    p.frame = dialogs::Frame::Sheet;
    p.minimiseBox = true;
    p.resizable = true;
    return p;
}

void MyMsgBoxWin::CreateControls()
{
    Canvas1 = makeCanvas("Canvas1", 20, 41, 48, 48);
    // The icon may be a null pixmap when its file cannot be read; the text keeps its place all the
    // same.
    Canvas1->setPixmap(dialogs::icon48());
    MyMsgBoxText = makeLabel("MyMsgBoxText", 88, 41, 266, 76, QString());
    MyMsgBoxText->setFont(dialogs::systemFont(true));
    MyMsgBoxText->setWordWrap(true);
    PushButton1 = makeButton("PushButton1", 274, 105, 80, 20, "OK");
    setCancelButton(PushButton1);
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
}

void MyMsgBoxWin::PushButton1_Action() { Close(); }
