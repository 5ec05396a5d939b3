#pragma once

// The about box: icon, name, version, rights and credits, and a button that
// opens the licence in the document viewer. "OK" (or Return) closes it, and
// so does a click on the window itself.

#include "ui/dialogs/DialogWindow.h"

class QGroupBox;

class AboutWindow : public dialogs::DialogWindow {
    Q_OBJECT
public:
    static AboutWindow& instance();
    static AboutWindow* existing();

    QGroupBox* GroupBox1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText4 = nullptr;
    QLabel* Canvas1 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText5 = nullptr;
    QLabel* StaticText6 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;

    void StaticText2_Open();
    void StaticText5_Open() {}
    void PushButton1_Action();
    void PushButton2_Action();
    bool Event_MouseDown(const QPoint& at);
    void Event_MouseUp(const QPoint& at);

protected:
    dialogs::WindowProps props() const override;
    void CreateControls() override;
    void controlsOpen() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class dialogs::Getter<AboutWindow>;
    AboutWindow() = default;
    bool m_pressed = false;
};
