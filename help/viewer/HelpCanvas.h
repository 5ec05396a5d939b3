#pragma once

// A drawing control of the help window: it paints, and answers the mouse,
// through handlers the window sets. It takes no keyboard focus.

#include <QWidget>

#include <functional>

class HelpCanvas : public QWidget {
    Q_OBJECT
public:
    explicit HelpCanvas(QWidget* parent = nullptr);

    std::function<void(QPainter&)> onPaint;
    // The result is the handler's answer; the window's buttons answer false.
    std::function<bool(QPoint)> onMouseDown;
    // A button's press: the action, answering false.
    void onPress(std::function<void()> action)
    {
        onMouseDown = [action = std::move(action)](QPoint) {
            action();
            return false;
        };
    }
    std::function<void()> onEnter;
    std::function<void()> onExit;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// A picture with its white pixels left out (the row icons, the grabber, the Find icon).
QPixmap whiteKeyed(const QImage& picture);
// icon drawn through mask (black shows, white hides) into a copy of size.
QImage masked(const QImage& icon, const QImage& mask, QSize size);
