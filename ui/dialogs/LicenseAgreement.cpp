/*
 * Asks for the licence to be accepted and turns the answer into a go-ahead or a quit request. Both
 * buttons, and a failed load, only start Timer1; its handler closes the window, which ends the
 * modal loop, and askAtFirstStart() then reads the stored answer. When kill is set, the timer
 * handler or closeEvent(), whichever comes first, reports the missing file and requests the quit.
 */
#include "ui/dialogs/LicenseAgreement.h"

#include "core/Globals.h"
#include "platform/Effects.h"
#include "platform/Quit.h"
#include "ui/dialogs/DocumentFile.h"
#include "ui/dialogs/MainWindowHooks.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

namespace {
dialogs::Getter<LicenseAgreement> g_getter;
}

LicenseAgreement& LicenseAgreement::instance() { return g_getter.get(); }
LicenseAgreement* LicenseAgreement::existing() { return g_getter.existing(); }

bool LicenseAgreement::askAtFirstStart()
{
    // instance() runs Event_Open(), so the text is loaded or kill is set before the modal loop
    // starts. A timer started there fires inside that loop.
    LicenseAgreement::instance().ShowModal();
    // A "Yes" given after the licence was found missing does not count: the
    // program is quitting then.
    const bool goOn = dialogs::mainAgreed() && !platform::quitRequested();
    // Also covers the window's close box, which leaves the agreed flag as it was.
    if (!goOn)
        platform::requestQuit();
    return goOn;
}

dialogs::WindowProps LicenseAgreement::props() const
{
    dialogs::WindowProps p;
    p.size = QSize(765, 503);
    p.frame = dialogs::Frame::Document;
    p.title = "Software License Agreement";
    p.menuBar = false;
    p.minimiseBox = true;
    p.zoomBox = true;
    p.resizable = true;
    p.overParent = true;
    return p;
}

void LicenseAgreement::CreateControls()
{
    StaticText1 = makeLabel("StaticText1", 42, 7, 680, 20,
                            "Please read the following License Agreement.  Scroll down to see the rest "
                            "of the agreement.");
    StaticText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    TextArea1 = dialogs::makeDocumentArea(content());
    place(TextArea1, "TextArea1", 15, 35, 735, 385, "LTRB");
    ProgressWheel1 = new dialogs::ProgressWheel(content());
    place(ProgressWheel1, "ProgressWheel1", 366, 211, 32, 32, "LT");
    StaticText2 = makeLabel("StaticText2", 42, 432, 680, 40,
                            "Do you accept all the terms of the preceding License Agreement?  If you "
                            "choose No, the program will close.  To use this software, you must accept "
                            "this agreement.",
                            "LB");
    StaticText2->setWordWrap(true);
    PushButton1 = makeButton("PushButton1", 558, 466, 80, 20, "Yes", "RB");
    PushButton2 = makeButton("PushButton2", 650, 466, 80, 20, "No", "RB");
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setSingleShot(true);
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
}

void LicenseAgreement::Event_Open()
{
    if (m_closing)
        return;
    ProgressWheel1->setVisible(true);
    setVisible(true);
    // An empty folder must give an empty path, which loadRtfFile() refuses. QDir would take an
    // empty name as the working directory.
    const QString path = Globals::appHelpFolder.isEmpty()
                             ? QString()
                             : QDir(Globals::appHelpFolder).filePath(QStringLiteral("License.rtf"));
    if (dialogs::loadRtfFile(path, TextArea1)) {
        ProgressWheel1->setVisible(false);
        return;
    }
    // The report is left to the timer, because this still runs inside build(), before ShowModal()
    // has been entered.
    kill = true;
    ProgressWheel1->setVisible(false);
    Timer1->start();
}

void LicenseAgreement::PushButton1_Action()
{
    dialogs::setMainAgreed(true);
    Timer1->start();
}

// Leaves the agreed flag untouched rather than clearing it.
void LicenseAgreement::PushButton2_Action() { Timer1->start(); }

void LicenseAgreement::Timer1_Action()
{
    if (kill)
        reportMissingAndQuit();
    Close();
}

void LicenseAgreement::reportMissingAndQuit()
{
    if (m_missingReported)
        return;
    // Set before the message box, so that a timer or close event arriving while it is up does not
    // report again. The Close() in Timer1_Action() also comes back here through closeEvent().
    m_missingReported = true;
    Timer1->stop();
    platform::MsgBox(
        QStringLiteral("ERROR: File not found! (License.rtf)\n"
                       "The HELP folder must be in the same\n"
                       "location as the QM27DT Utility app."));
    platform::requestQuit();
}

void LicenseAgreement::closeEvent(QCloseEvent* event)
{
    // Closed before the timer fired: the user still learns why the program ends.
    if (kill && !isClosed())
        reportMissingAndQuit();
    // Comes after the report, because the base class emits closed() and so ends the modal loop. By
    // then the quit must be on record for askAtFirstStart() to see it.
    DialogWindow::closeEvent(event);
}
