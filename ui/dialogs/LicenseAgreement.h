#pragma once

// The agreement asked at the first start: "License.rtf" from the help folder
// with "Yes" and "No". The answer goes to Window1::m_Agree (only ever set
// True here). Declining, or a licence that cannot be read, ends the program:
// the latter after telling the user where the help folder belongs.

#include "ui/dialogs/DialogWindow.h"

class QTextEdit;
class QTimer;

class LicenseAgreement : public dialogs::DialogWindow {
    Q_OBJECT
public:
    static LicenseAgreement& instance();
    static LicenseAgreement* existing();

    // The first-start question as the main window's opening asks it: shows
    // the agreement modally and answers whether start-up may go on (the user
    // accepted). When it answers false the program's quit has been requested
    // (platform::requestQuit), also when the licence file was missing.
    static bool askAtFirstStart();

    QLabel* StaticText1 = nullptr;
    QTextEdit* TextArea1 = nullptr;
    dialogs::ProgressWheel* ProgressWheel1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QTimer* Timer1 = nullptr;

    // The licence file failed to load; the timer then quits instead of closing.
    bool kill = false;
    bool m_closing = false;

    void Timer1_Action();
    void PushButton1_Action();
    void PushButton2_Action();

protected:
    dialogs::WindowProps props() const override;
    void CreateControls() override;
    void Event_Open() override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class dialogs::Getter<LicenseAgreement>;
    LicenseAgreement() = default;
    void reportMissingAndQuit();

    bool m_missingReported = false;
};
