#pragma once

// The Yes/Cancel question sheet. Its answer goes to
// Window1::m_MyYesWindowResponse: False from the moment the sheet is built,
// True only after "Yes". Neither button answers Return; Escape is "Cancel".

#include "ui/dialogs/DialogWindow.h"

class QGroupBox;

class MyYesWindow : public dialogs::DialogWindow {
    Q_OBJECT
public:
    static MyYesWindow& instance();
    static MyYesWindow* existing();

    QGroupBox* GroupBox1 = nullptr;
    QLabel* LabelText2 = nullptr;
    QLabel* LabelText = nullptr;
    QLabel* Canvas1 = nullptr;
    QPushButton* YesButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void YesButton_Action();
    void CancelButton_Action();
    void Event_Activate();

protected:
    dialogs::WindowProps props() const override;
    void CreateControls() override;
    void Event_Open() override;
    bool event(QEvent* e) override;

private:
    friend class dialogs::Getter<MyYesWindow>;
    MyYesWindow() = default;
};
