/*
 * Builds a fixed-size about box and closes it on the OK button or on a click in the window itself.
 * The controls are made once in CreateControls(), while the version text is filled in by
 * controlsOpen(). The licence button hands a file name to LicenseView through a global before
 * asking for that window. A click counts only as a press followed by a release, with m_pressed
 * carrying the state between the two events.
 */
#include "ui/dialogs/AboutWindow.h"

#include "core/App.h"
#include "core/Globals.h"
#include "ui/dialogs/LicenseView.h"
#include "ui/dialogs/ProgramIcon.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace {
dialogs::Getter<AboutWindow> g_getter;
}

AboutWindow& AboutWindow::instance() { return g_getter.get(); }
AboutWindow* AboutWindow::existing() { return g_getter.existing(); }

dialogs::WindowProps AboutWindow::props() const
{
    dialogs::WindowProps p;
    p.size = QSize(398, 213);
    p.frame = dialogs::Frame::Document;
    p.title = "About";
    p.overParent = true;
    return p;
}

void AboutWindow::CreateControls()
{
    // A size of 0 keeps the font the label was made with, as the program's name does.
    auto centred = [this](const char* name, int x, int y, int w, int h, const QString& text, int size) {
        QLabel* l = makeLabel(name, x, y, w, h, text);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        if (size > 0)
            l->setFont(dialogs::pixelFont(size));
        return l;
    };
    GroupBox1 = new QGroupBox(content());
    place(GroupBox1, "GroupBox1", 20, 20, 358, 141, "LT");
    StaticText2 = centred("StaticText2", 127, 54, 144, 20, QString(), 12);
    StaticText4 = centred("StaticText4", 68, 74, 262, 20, QString::fromUtf8("Copyright \u00A9 2009-2025 Tarnwell"), 12);
    StaticText3 = centred("StaticText3", 68, 94, 262, 20, "All Rights Reserved", 12);
    Canvas1 = makeCanvas("Canvas1", 37, 34, 51, 51);
    Canvas1->setPixmap(dialogs::icon48());
    StaticText1 = centred("StaticText1", 127, 34, 144, 20, "Tarnwell QM27DT Utility", 0);
    StaticText5 = centred("StaticText5", 102, 114, 194, 20, "Program by Martin Ashdown", 12);
    StaticText6 = centred("StaticText6", 40, 133, 319, 20, "Module firmware by Helen Okafor-Reyes", 12);
    PushButton1 = makeButton("PushButton1", 20, 176, 182, 20, "View License Agreement");
    PushButton2 = makeButton("PushButton2", 292, 176, 86, 20, "OK");
    PushButton2->setDefault(true);
    setDefaultButton(PushButton2);
    setTabOrder(PushButton1, PushButton2);
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
}

void AboutWindow::controlsOpen()
{
    StaticText2_Open();
    StaticText5_Open();
}

void AboutWindow::StaticText2_Open() { StaticText2->setText("Version " + App::ShortVersion()); }

void AboutWindow::PushButton1_Action()
{
    // Set before instance() is called, because the viewer may load its file as soon as it is made.
    Globals::fileToDisplay = "License.rtf";
    // A QPointer turns null if the viewer is deleted while closing, which the test below relies
    // on.
    QPointer<LicenseView> viewer = &LicenseView::instance();
    // A viewer that could not load the licence has already said so and closed.
    if (!viewer || viewer->isClosed())
        return;
    viewer->setTitle("QM27DT Utility License Agreement");
    viewer->Show();
}

void AboutWindow::PushButton2_Action() { Close(); }

bool AboutWindow::Event_MouseDown(const QPoint&) { return true; }

void AboutWindow::Event_MouseUp(const QPoint&) { Close(); }

void AboutWindow::mousePressEvent(QMouseEvent* event)
{
    m_pressed = Event_MouseDown(event->position().toPoint());
    event->setAccepted(m_pressed);
}

// A release without a press accepted by this window is passed on and does not close it.
void AboutWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        event->ignore();
        return;
    }
    // Cleared before Event_MouseUp() closes the window, so that no member is touched after
    // Close().
    m_pressed = false;
    event->accept();
    Event_MouseUp(event->position().toPoint());
}
