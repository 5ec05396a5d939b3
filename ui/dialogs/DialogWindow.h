#pragma once

// What every secondary window shares: the shared menu bar above a content
// area laid out in fixed coordinates, the keys Return and Escape answered only
// by a window's default and cancel buttons, plain and modal showing, and the
// one-instance-at-a-time life: a window is entered as "open" before it is
// built, forgotten when it closes, and built anew on the next use.

#include "platform/EdgeLocks.h"
#include "platform/SingleInstance.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QWidget>

#include <functional>

class QMenuBar;
class QVBoxLayout;

namespace dialogs {

enum class Frame { Document, ModalDialog, Sheet };

struct WindowProps {
    QSize size;  // content area below the menu bar
    Frame frame = Frame::Document;
    QString title;
    bool menuBar = true;
    bool closeBox = true;
    bool minimiseBox = false;
    bool zoomBox = false;
    bool resizable = false;
    bool overParent = false;  // centred over the main window when it is on screen
};

class DialogWindow : public QWidget {
    Q_OBJECT
public:
    ~DialogWindow() override;

    // Non-modal showing; an open window comes to the front.
    void Show();
    // Application-modal showing; returns when the window has closed (or the
    // program is quitting).
    void ShowModal();
    // Closes the window as its own buttons do.
    void Close();
    // True once the window has closed; it is then no longer the open instance.
    bool isClosed() const { return m_closed; }

    void setTitle(const QString& title) { setWindowTitle(title); }
    QString title() const { return windowTitle(); }
    // Left edge of the content area in screen coordinates.
    int Left() const;
    void setLeft(int left);

    QMenuBar* installedMenuBar() const { return m_menuBar; }
    QWidget* content() const { return m_content; }
    QSize designSize() const { return m_props.size; }

    // Runs the build in the fixed order: layout, controls, the controls'
    // Open events, then the window's own Open event.
    void build();

signals:
    void closed();

protected:
    DialogWindow() = default;

    // The layout step's property set.
    virtual WindowProps props() const = 0;
    virtual void CreateControls() = 0;
    virtual void controlsOpen() {}
    virtual void Event_Open() {}
    // A window the user may not close by the system's means (no close box).
    virtual bool userMayClose() const { return m_props.closeBox; }

    void setDefaultButton(QPushButton* b) { m_defaultButton = b; }
    void setCancelButton(QPushButton* b) { m_cancelButton = b; }

    // Control makers: coordinates are the content area's, locks as "LTRB" letters.
    QLabel* makeLabel(const char* name, int x, int y, int w, int h, const QString& text, const char* locks = "LT");
    QPushButton* makeButton(const char* name, int x, int y, int w, int h, const QString& text,
                            const char* locks = "LT");
    QLabel* makeCanvas(const char* name, int x, int y, int w, int h, const char* locks = "LT");
    void place(QWidget* w, const char* name, int x, int y, int width, int height, const char* locks);

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    template <class T>
    friend class Getter;
    void Layout();

    WindowProps m_props;
    QMenuBar* m_menuBar = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QPushButton> m_defaultButton;
    QPointer<QPushButton> m_cancelButton;
    bool m_closed = false;
    bool m_programClose = false;
    std::function<void()> m_release;
};

// The getter of a window class: the open window of the class, or a new one.
// A window under construction already counts as open, so code that its own
// Open runs gets that window, never a second one.
template <class T>
class Getter {
public:
    T& get()
    {
        if (T* open = m_slot.existing())
            return *open;
        T* w = new T();
        m_slot.get([w] { return w; });
        w->m_release = [this] { m_slot.release(); };
        w->build();
        return *w;
    }
    T* existing() const { return m_slot.existing(); }

private:
    platform::SingleInstance<T> m_slot;
};

// A font of the given pixel size (the Parts' text sizes are pixels).
QFont pixelFont(int pixels, bool bold = false);
// The system font at its default size.
QFont systemFont(bool bold = false);

// The small busy indicator shown while a document loads.
class ProgressWheel : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWheel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_step = 0;
    int m_timer = 0;
};

}  // namespace dialogs
