#pragma once

// The window that shows a firmware load: its log and a bar that follows the
// load address. One instance at a time: made (and shown) on first use,
// released when it closes. While its Close button is disabled the user cannot
// close it, not even through the window manager.

#include <QMainWindow>

class QGroupBox;
class QProgressBar;
class QPushButton;
class QTextEdit;

class ProgressWin : public QMainWindow {
    Q_OBJECT
public:
    // The open window, made and shown when there is none.
    static ProgressWin& instance();
    // The open window or nullptr; never makes one.
    static ProgressWin* existing();

    // Appends text unchanged (callers end their lines), brings the end of the
    // log into view and repaints the log at once: during a load no events run
    // that would do it.
    void SetActivityLog(const QString& text);

    // Closes the window; the program's own close, allowed with Close disabled.
    void Close();
    void setMenuBarVisible(bool visible);
    bool MenuBarVisible() const;
    // Repaint the whole window now.
    void Refresh();

    QTextEdit* ActivityLog = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* CloseIt = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ProgressWin();
    void CloseIt_Action();
    // After every change of the log's text (appended, typed, pasted, cut or
    // deleted) the insertion point goes to the end, nothing selected.
    void ActivityLog_TextChange();
    void Event_Open() {}

    bool m_programClose = false;
};
