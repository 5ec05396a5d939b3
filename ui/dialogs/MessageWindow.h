#pragma once

// The new-firmware notice, shown modally by the main window's version check.
// "View Release Notes" opens the notes and leaves the notice up; "Close"
// answers "Ok" in Globals::m_MessageWindowResponse (the close box leaves it
// empty). Neither button answers Return or Escape.

#include "ui/dialogs/DialogWindow.h"

class MessageWindow : public dialogs::DialogWindow {
    Q_OBJECT
public:
    static MessageWindow& instance();
    static MessageWindow* existing();

    QLabel* StaticText1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;

    void PushButton1_Action();
    void PushButton2_Action();

protected:
    dialogs::WindowProps props() const override;
    void CreateControls() override;
    void Event_Open() override;

private:
    friend class dialogs::Getter<MessageWindow>;
    MessageWindow() = default;
};
