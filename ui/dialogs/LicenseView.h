#pragma once

// A read-only viewer for one rich-text document, chosen by
// Globals::fileToDisplay when the viewer is built: "License.rtf" from the
// help folder, or "ffwnotes.rtf" from the firmware folder. A document that
// cannot be read is reported and the viewer closes itself at once.

#include "ui/dialogs/DialogWindow.h"

class QTextEdit;

class LicenseView : public dialogs::DialogWindow {
    Q_OBJECT
public:
    static LicenseView& instance();
    static LicenseView* existing();

    QTextEdit* TextArea1 = nullptr;
    dialogs::ProgressWheel* ProgressWheel1 = nullptr;
    QPushButton* PushButton1 = nullptr;

    void PushButton1_Action();

protected:
    dialogs::WindowProps props() const override;
    void CreateControls() override;
    void Event_Open() override;

private:
    friend class dialogs::Getter<LicenseView>;
    LicenseView() = default;
};
