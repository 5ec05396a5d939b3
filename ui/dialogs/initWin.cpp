/*
 * Sets up a small modal-framed box with a single centred line of text. It has no close box and no
 * button, so the code that shows it must also close it.
 */
#include "ui/dialogs/initWin.h"

#include <QLabel>

namespace {
dialogs::Getter<initWin> g_getter;
}

initWin& initWin::instance() { return g_getter.get(); }
initWin* initWin::existing() { return g_getter.existing(); }

dialogs::WindowProps initWin::props() const
{
    dialogs::WindowProps p;
    p.size = QSize(249, 64);
    p.frame = dialogs::Frame::ModalDialog;
    p.title = "QM27DT Utility";
    p.closeBox = false;
    p.overParent = true;
    return p;
}

void initWin::CreateControls()
{
    StaticText1 = makeLabel("StaticText1", 10, 15, 219, 29, "Initializing...", "");
    StaticText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}
