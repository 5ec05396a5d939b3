#pragma once

// The one-button message sheet: the program icon beside a bold message and
// "OK" (also Escape). The main window puts a text in and shows it without
// waiting; a second message replaces the text of the sheet already open.

#include "ui/dialogs/DialogWindow.h"

class MyMsgBoxWin : public dialogs::DialogWindow {
    Q_OBJECT
public:
    static MyMsgBoxWin& instance();
    static MyMsgBoxWin* existing();

    QLabel* Canvas1 = nullptr;
    QLabel* MyMsgBoxText = nullptr;
    QPushButton* PushButton1 = nullptr;

    void PushButton1_Action();

protected:
    dialogs::WindowProps props() const override;
    void CreateControls() override;

private:
    friend class dialogs::Getter<MyMsgBoxWin>;
    MyMsgBoxWin() = default;
};
