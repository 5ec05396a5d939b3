#pragma once

// The macro editor: 16 rows of a label and a command, filled from the main
// window's two macro arrays when it opens. "Save" copies every row back,
// exactly as typed, into both arrays and onto the 16 macro buttons; "Cancel"
// (or Escape, or closing the window) drops the edits. The command fields
// carry their own Ctrl-key editing and contextual menu.

#include "ui/dialogs/DialogWindow.h"

#include <QLineEdit>
#include <array>

class QKeyEvent;

class CommandMacroWin : public dialogs::DialogWindow {
    Q_OBJECT
public:
    static CommandMacroWin& instance();
    static CommandMacroWin* existing();

    static constexpr int kRows = 16;
    // The row's top in the content area; row 10 stands one point higher than the pattern.
    static constexpr int rowTop(int i) { return i <= 9 ? 39 + 28 * i : 38 + 28 * i; }

    // A command field: hands its keys and mouse presses to the window first.
    class MacroCommandField : public QLineEdit {
    public:
        MacroCommandField(CommandMacroWin* window, int index, QWidget* parent);
        int index() const { return m_index; }

    protected:
        void keyPressEvent(QKeyEvent* event) override;
        void mousePressEvent(QMouseEvent* event) override;
        void contextMenuEvent(QContextMenuEvent* event) override;

    private:
        CommandMacroWin* m_window;
        int m_index;
    };

    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    std::array<QLineEdit*, kRows> MacroField{};
    std::array<MacroCommandField*, kRows> MacroCommand{};
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;

    int m_mode = 0;

    // Answers whether the key was handled (then the field does not type it).
    bool MacroCommand_KeyDown(int index, QKeyEvent* key);
    // Answers whether the press was handled; a contextual click shows the edit menu.
    bool MacroCommand_MouseDown(int index, const QPoint& globalPos, bool contextual);
    void PushButton1_Action();
    void PushButton2_Action();

protected:
    dialogs::WindowProps props() const override;
    void CreateControls() override;
    void Event_Open() override;

private:
    friend class dialogs::Getter<CommandMacroWin>;
    CommandMacroWin() = default;
    void _CreateControls0();
    void _CreateControls1();
    void makeRow(int i);
};
