/*
 * Shows one of two RTF documents in a window of fixed size. Event_Open() turns
 * Globals::fileToDisplay into a title and a path, then loads the text. It runs only while the
 * window is being built, so a viewer that is already open keeps its document when the global
 * changes.
 */
#include "ui/dialogs/LicenseView.h"

#include "core/Globals.h"
#include "platform/Effects.h"
#include "platform/Text.h"
#include "ui/dialogs/DocumentFile.h"

#include <QDir>
#include <QPushButton>
#include <QTextEdit>

namespace {
dialogs::Getter<LicenseView> g_getter;
}

LicenseView& LicenseView::instance() { return g_getter.get(); }
LicenseView* LicenseView::existing() { return g_getter.existing(); }

dialogs::WindowProps LicenseView::props() const
{
    dialogs::WindowProps p;
    p.size = QSize(765, 503);
    p.frame = dialogs::Frame::Document;
    p.minimiseBox = true;
    p.zoomBox = true;
    p.resizable = false;
    p.overParent = true;
    return p;
}

void LicenseView::CreateControls()
{
    TextArea1 = dialogs::makeDocumentArea(content());
    place(TextArea1, "TextArea1", 13, 14, 739, 438, "LT");
    ProgressWheel1 = new dialogs::ProgressWheel(content());
    place(ProgressWheel1, "ProgressWheel1", 366, 217, 32, 32, "LT");
    PushButton1 = makeButton("PushButton1", 654, 466, 80, 20, "Close");
    setCancelButton(PushButton1);
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
}

void LicenseView::Event_Open()
{
    ProgressWheel1->setVisible(true);
    setVisible(true);
    const QString name = Globals::fileToDisplay;
    QString path;
    if (platform::ieq(name, "License.rtf")) {
        setTitle("QM27DT License Agreement");
        if (!Globals::appHelpFolder.isEmpty())
            path = QDir(Globals::appHelpFolder).filePath(name);
    } else if (platform::ieq(name, "ffwnotes.rtf")) {
        setTitle("QM27DT Firmware Release Notes");
        // The name is appended directly, so m_FolderPath must already end with a separator.
        if (!Globals::m_FolderPath.isEmpty())
            path = Globals::m_FolderPath + name;
    }
    // A name that matches neither document leaves the path empty and fails here like a missing
    // file.
    if (dialogs::loadRtfFile(path, TextArea1)) {
        ProgressWheel1->setVisible(false);
        return;
    }
    platform::MsgBox("ERROR: File not found! (" + name + ")");
    // This happens inside instance(), so the caller receives a window that is already closed, on
    // which Show() and ShowModal() return at once.
    Close();
}

void LicenseView::PushButton1_Action() { Close(); }
