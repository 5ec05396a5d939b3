#pragma once

// The "Initializing..." box on screen while the main window starts. It has
// no buttons and cannot be closed by the user; the main window places it,
// shows it (without waiting) and closes it at the end of its start-up.

#include "ui/dialogs/DialogWindow.h"

class initWin : public dialogs::DialogWindow {
    Q_OBJECT
public:
    static initWin& instance();
    static initWin* existing();

    QLabel* StaticText1 = nullptr;

protected:
    dialogs::WindowProps props() const override;
    void CreateControls() override;

private:
    friend class dialogs::Getter<initWin>;
    initWin() = default;
};
