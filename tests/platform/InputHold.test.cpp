#include "platform/InputHold.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <memory>

// Keys as the window system delivers them (the entry QtTest uses, exported by QtGui).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace {

void press(QWidget& window, int key, const QString& text)
{
    qt_handleKeyEvent(window.windowHandle(), QEvent::KeyPress, key, Qt::NoModifier, text);
    qt_handleKeyEvent(window.windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier, text);
}

// A line edit that notes the close events it gets.
class Field : public QLineEdit {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        ++closes;
        e->ignore();
    }
};

void showWindow(QWidget& w)
{
    w.show();
    w.activateWindow();
    QApplication::processEvents();
}

}  // namespace

TEST(InputHold, KeysTypedDuringAWaitRunInOrderWhereInputMayRunAgain)
{
    Field field;
    showWindow(field);
    auto gone = std::make_unique<Field>();
    showWindow(*gone);
    QPointer<Field> goneGuard = gone.get();
    showWindow(field);

    QString duringWait;
    int closesDuringWait = -1;
    QTimer::singleShot(5, [&] {
        press(field, Qt::Key_A, "a");
        press(*gone, Qt::Key_X, "x");
        press(field, Qt::Key_B, "b");
        // What the program sends itself is no user input: it runs at once.
        QKeyEvent sent(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
        QApplication::sendEvent(&field, &sent);
        // A close request is answered at once; the window decides about it.
        field.close();
        duringWait = field.text();
        closesDuringWait = field.closes;
    });
    platform::sleepCurrentThread(60);
    EXPECT_EQ(duringWait, "s");
    EXPECT_EQ(closesDuringWait, 1);
    // Between two waits of a job nothing runs either.
    QApplication::sendPostedEvents();
    EXPECT_EQ(field.text(), "s");
    gone.reset();  // its held keys are dropped with it
    platform::doEvents(-1);
    EXPECT_EQ(field.text(), "sab");
    EXPECT_FALSE(goneGuard);
}

TEST(InputHold, HeldInputRunsInTheMainLoopOnceTheWaitsEnd)
{
    Field field;
    showWindow(field);
    QTimer::singleShot(5, [&] { press(field, Qt::Key_A, "a"); });
    platform::sleepCurrentThread(30);
    EXPECT_EQ(field.text(), "");
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(field.text(), "a");
}

TEST(InputHold, ThePassageLetsItsInputThroughAtOnce)
{
    Field field;
    showWindow(field);
    platform::setHoldPassage([](QObject*, QEvent* e) {
        return e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_P;
    });
    QString duringWait;
    QTimer::singleShot(5, [&] {
        press(field, Qt::Key_A, "a");
        press(field, Qt::Key_P, "p");
        duringWait = field.text();
    });
    platform::sleepCurrentThread(30);
    platform::setHoldPassage(nullptr);
    platform::doEvents(-1);
    EXPECT_EQ(duringWait, "p");
    EXPECT_EQ(field.text(), "pa");
}

TEST(InputHold, ALoopOpenedInsideAWaitTakesInputAsUsual)
{
    Field field;
    showWindow(field);
    QString inNestedLoop;
    QTimer::singleShot(5, [&] {
        press(field, Qt::Key_A, "a");
        // A dialog's loop, opened by a timer's handler while the wait runs.
        QEventLoop dialog;
        QTimer::singleShot(5, [&] { press(field, Qt::Key_B, "b"); });
        QTimer::singleShot(30, &dialog, &QEventLoop::quit);
        dialog.exec();
        inNestedLoop = field.text();
    });
    platform::sleepCurrentThread(80);
    EXPECT_EQ(inNestedLoop, "ab");
}
