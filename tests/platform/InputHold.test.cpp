#include "platform/InputHold.h"

#include "platform/Clock.h"
#include "platform/TextAreaEditing.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Wait.h"
#include "tests/support/XGroup.h"
#include "tests/support/XKeys.h"
#include "tests/support/XServer.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <memory>
#include <utility>

// Input as the window system delivers it (the entries QtTest uses, exported by QtGui).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* w, const QPointF& local, const QPointF& global, Qt::MouseButtons state,
                                      Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods,
                                      int timestamp);

using namespace std::chrono_literals;

namespace {

void press(QWidget& window, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    qt_handleKeyEvent(window.windowHandle(), QEvent::KeyPress, key, mods, text);
    qt_handleKeyEvent(window.windowHandle(), QEvent::KeyRelease, key, mods, text);
}

// A pointer event at a point of target, through its window. Time stamps far
// apart, so no two clicks make a double click.
void mouse(QWidget* target, QPoint at, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held)
{
    static int timestamp = 0;
    timestamp += 1000;
    QWidget* top = target->window();
    qt_handleMouseEvent(top->windowHandle(), target->mapTo(top, at), target->mapToGlobal(at), held, button, type,
                        Qt::NoModifier, timestamp);
}

void click(QWidget* target, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint centre = target->rect().center();
    mouse(target, centre, QEvent::MouseButtonPress, button, button);
    mouse(target, centre, QEvent::MouseButtonRelease, button, Qt::NoButton);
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

// A window showing a field, which has the focus, above a button.
struct FieldAndButton {
    QWidget window;
    QLineEdit* field = new QLineEdit;
    QPushButton* button = new QPushButton("Take");
    FieldAndButton()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(button);
        showWindow(window);
        field->setFocus();
    }
};

// Gives input from a timer inside a wait that holds it, and ends the wait
// once it was given, however late a busy machine runs the timer.
void inAHeldWait(const std::function<void()>& input)
{
    bool given = false;
    QTimer::singleShot(5, [&] {
        input();
        given = true;
    });
    platform::clock().pauseUntil(
        60000, [&] { return given; }, -1, platform::UserInput::Held);
    EXPECT_TRUE(given);
}

// Counts the click notices; removed again at the end of the test.
struct Notices {
    int count = 0;
    Notices()
    {
        platform::setClickNotice([this] { ++count; });
    }
    ~Notices() { platform::setClickNotice(nullptr); }
};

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
    bool heldInWait = false;
    QTimer::singleShot(5, [&] {
        heldInWait = platform::inputHeld();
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
    EXPECT_TRUE(heldInWait);
    EXPECT_FALSE(platform::inputHeld());
    EXPECT_EQ(duringWait, "s");
    EXPECT_EQ(closesDuringWait, 1);
    // Between two waits of a job nothing runs either.
    QApplication::sendPostedEvents();
    EXPECT_EQ(field.text(), "s");
    gone.reset();  // its held keys go with it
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

TEST(InputHold, QuitsShortcutPassesTheHoldAtOnce)
{
    Field field;
    auto* quit = new QAction(&field);
    quit->setShortcut(QKeySequence("Ctrl+Q"));
    field.addAction(quit);
    platform::passHolds(quit);
    auto* other = new QAction(&field);
    other->setShortcut(QKeySequence("Ctrl+R"));
    field.addAction(other);
    showWindow(field);
    int quits = 0;
    int others = 0;
    QObject::connect(quit, &QAction::triggered, &field, [&] { ++quits; });
    QObject::connect(other, &QAction::triggered, &field, [&] { ++others; });

    QString textAtQuit;
    int othersAtQuit = -1;
    QTimer::singleShot(5, [&] {
        press(field, Qt::Key_A, "a");
        press(field, Qt::Key_R, "", Qt::ControlModifier);
        press(field, Qt::Key_Q, "", Qt::ControlModifier);
        textAtQuit = field.text();
        othersAtQuit = others;
    });
    platform::sleepCurrentThread(30);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(textAtQuit, "");
    EXPECT_EQ(othersAtQuit, 0);
    platform::doEvents(-1);
    // The held shortcut is a key like the others: it runs once, in its turn.
    EXPECT_EQ(field.text(), "a");
    EXPECT_EQ(others, 1);
    EXPECT_EQ(quits, 1);
}

// A loop opened inside a wait (a dialog a timer's handler opened) takes input
// as usual; keys held before it run first, unless the dialog keeps their
// window from input: then they wait until it closes, and none is lost.
TEST(InputHold, ALoopOpenedInsideAWaitTakesInputAsUsual)
{
    Field field;
    showWindow(field);
    QString inNestedLoop;
    QTimer::singleShot(5, [&] {
        press(field, Qt::Key_A, "a");
        QEventLoop nested;
        QTimer::singleShot(5, [&] { press(field, Qt::Key_B, "b"); });
        QTimer::singleShot(30, &nested, &QEventLoop::quit);
        nested.exec();
        inNestedLoop = field.text();
    });
    platform::sleepCurrentThread(80);
    EXPECT_EQ(inNestedLoop, "ab");

    field.clear();
    QString inDialog;
    QString fieldInDialog;
    QTimer::singleShot(5, [&] {
        press(field, Qt::Key_A, "a");
        QDialog dialog(&field);
        dialog.setModal(true);
        auto* answer = new QLineEdit(&dialog);
        QTimer::singleShot(10, &dialog, [&] {
            dialog.activateWindow();
            answer->setFocus();
            press(dialog, Qt::Key_Y, "y");
            fieldInDialog = field.text();
            inDialog = answer->text();
            dialog.accept();
        });
        dialog.exec();
    });
    platform::sleepCurrentThread(80);
    EXPECT_EQ(inDialog, "y");
    EXPECT_EQ(fieldInDialog, "");
    showWindow(field);
    ASSERT_TRUE(testsupport::waitUntil([&] { return field.text() == "a"; }, 2s)) << field.text().toStdString();
}

// Where a click lands depends on what the windows show, which the input
// before it may change, so a hold does not take pointer input at all: no
// button answers, no drag moves, no context menu opens, and none of it
// reaches its control later either. The notice hears of each refused click.
TEST(InputHold, ClicksDuringAWaitAreNotTakenAndTheNoticeHearsOfThem)
{
    QWidget window;
    window.resize(600, 300);
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QPushButton("First");
    auto* second = new QPushButton("Second");
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(new QTextEdit);
    auto* log = new QTextEdit;
    log->setContextMenuPolicy(Qt::CustomContextMenu);
    splitter->addWidget(log);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(splitter);
    showWindow(window);
    const QList<int> sizes = splitter->sizes();
    QStringList clicks;
    QObject::connect(first, &QPushButton::clicked, &window, [&] { clicks << "first"; });
    QObject::connect(second, &QPushButton::clicked, &window, [&] { clicks << "second"; });
    int menus = 0;
    QObject::connect(log, &QWidget::customContextMenuRequested, &window, [&] { ++menus; });
    Notices notices;

    // Drags are given in the window's points: the handle moves under them.
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint grip = handle->mapTo(&window, handle->rect().center());
    int noticesWhileDelivered = -1;
    inAHeldWait([&] {
        click(first);
        click(second);
        mouse(&window, grip, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        mouse(&window, grip + QPoint(-100, 0), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        mouse(&window, grip + QPoint(-100, 0), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
        click(log, Qt::RightButton);
        // The notice writes a status line, which runs events: it comes from the loop, not the delivery.
        noticesWhileDelivered = notices.count;
    });
    testsupport::pump(100ms);
    EXPECT_TRUE(clicks.isEmpty()) << clicks.join(" ").toStdString();
    EXPECT_EQ(splitter->sizes(), sizes);
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(noticesWhileDelivered, 0);
    EXPECT_EQ(notices.count, 4);

    // The end of a press the hold did not take goes with it: a release after
    // the wait and a move without buttons leave the splitter alone.
    inAHeldWait([&] { mouse(&window, grip, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton); });
    EXPECT_TRUE(testsupport::waitUntil([&] { return notices.count == 5; }, 5s)) << notices.count;
    mouse(&window, grip + QPoint(-60, 0), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    mouse(&window, grip + QPoint(-60, 0), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    mouse(&window, grip + QPoint(-80, 0), QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(splitter->sizes(), sizes);

    // Outside a wait the same input is taken as usual.
    click(first);
    mouse(&window, grip, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    mouse(&window, grip + QPoint(-100, 0), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    mouse(&window, grip + QPoint(-100, 0), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks, QStringList{"first"});
    EXPECT_EQ(splitter->sizes().value(0), sizes.value(0) - 100);
    EXPECT_EQ(notices.count, 5);
}

// A click given after a wait, while keys held in it still wait for their
// turn, comes after them.
TEST(InputHold, AClickAfterAWaitComesAfterTheKeysHeldInIt)
{
    FieldAndButton ui;
    QString seenByClick;
    QObject::connect(ui.button, &QPushButton::clicked, &ui.window, [&] { seenByClick = ui.field->text(); });
    QTimer::singleShot(5, [&] { press(ui.window, Qt::Key_A, "a"); });
    platform::sleepCurrentThread(30);
    click(ui.button);
    EXPECT_EQ(seenByClick, "a");
}

// A held key goes in as the window system's keys do: Alt+H opens the Help
// menu through its mnemonic, and the R held after it chooses the menu's item.
TEST(InputHold, AMenuThatAHeldKeyOpensTakesTheKeysAfterIt)
{
    QMainWindow window;
    auto* help = window.menuBar()->addMenu("&Help");
    QAction* notes = help->addAction("&Release Notes");
    window.menuBar()->addMenu("&View")->addAction("&Raw");
    auto* field = new QLineEdit;
    window.setCentralWidget(field);
    showWindow(window);
    field->setFocus();
    int chosen = 0;
    QObject::connect(notes, &QAction::triggered, &window, [&] { ++chosen; });

    QTimer::singleShot(5, [&] {
        qt_handleKeyEvent(window.windowHandle(), QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        press(window, Qt::Key_H, "h", Qt::AltModifier);
        qt_handleKeyEvent(window.windowHandle(), QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        press(window, Qt::Key_R, "r");
        press(window, Qt::Key_X, "x");
    });
    platform::sleepCurrentThread(30);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    platform::doEvents(-1);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(field->text(), "x");
}

// A log area whose Menu key opens its editing menu in a loop of its own, as
// a right click does.
class MenuKeyLog : public QTextEdit {
public:
    int menus = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() != Qt::Key_Menu)
            return QTextEdit::keyPressEvent(e);
        ++menus;
        TextAreaEditing::contextClick(this, mapToGlobal(QPoint(10, 10)), TextAreaEditing::mainWindowArea());
    }
};

// A menu that a replayed key opens takes new input as usual, the wait that
// let the key run goes on when it closes, and the keys held after it follow
// in order.
TEST(InputHold, AMenuThatAReplayedKeyOpensTakesInputAndTheRestFollows)
{
    MenuKeyLog log;
    showWindow(log);
    log.setFocus();
    QString textWhileMenuOpen = "-";
    bool escapeSent = false;
    QTimer::singleShot(5, [&] {
        press(log, Qt::Key_Menu, "");
        press(log, Qt::Key_A, "a");
        press(log, Qt::Key_B, "b");
    });
    // The menu's own key, given once it is open.
    QTimer menuWatch;
    QObject::connect(&menuWatch, &QTimer::timeout, &log, [&] {
        QWidget* menu = QApplication::activePopupWidget();
        if (!menu || escapeSent)
            return;
        escapeSent = true;
        textWhileMenuOpen = log.toPlainText();
        press(*menu, Qt::Key_Escape, "");
    });
    menuWatch.start(5);
    // A job: a wait that holds, one that lets input run, then one more that holds.
    bool jobEnded = false;
    platform::sleepCurrentThread(30);
    platform::clock().pauseUntil(
        300, [&] { return escapeSent && QApplication::activePopupWidget() == nullptr; }, -1, platform::UserInput::Runs);
    platform::sleepCurrentThread(10);
    jobEnded = true;
    menuWatch.stop();
    EXPECT_TRUE(jobEnded);
    EXPECT_EQ(log.menus, 1);
    EXPECT_TRUE(escapeSent);
    EXPECT_EQ(textWhileMenuOpen, "");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    platform::doEvents(-1);
    EXPECT_EQ(log.toPlainText(), "ab");
}

// During a job the keys held in its waits run once the job has ended, not in
// its own event passes, where a dialog they opened would stop the job until
// closed. What comes meanwhile keeps the order: a key given in a pass that
// lets input run waits behind them, a click is not taken; a dialog the job
// itself opens takes its clicks as usual.
TEST(InputHold, KeysHeldInAJobRunOnceItHasEnded)
{
    FieldAndButton ui;
    int clicks = 0;
    QObject::connect(ui.button, &QPushButton::clicked, &ui.window, [&] { ++clicks; });
    Notices notices;

    bool dialogAnswered = false;
    QString duringJob = "-";
    {
        const platform::JobWait job;
        QTimer::singleShot(5, [&] { press(ui.window, Qt::Key_A, "a"); });
        platform::sleepCurrentThread(30);
        // A status line's pass and a wait that lets input run.
        platform::doEvents(-1);
        QTimer::singleShot(5, [&] {
            press(ui.window, Qt::Key_B, "b");
            click(ui.button);
        });
        platform::clock().pauseUntil(
            40, [] { return false; }, -1, platform::UserInput::Runs);
        QDialog dialog(&ui.window);
        auto* ok = new QPushButton("OK", &dialog);
        QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
            dialogAnswered = true;
            dialog.accept();
        });
        QTimer::singleShot(20, &dialog, [&] { click(ok); });
        QTimer::singleShot(500, &dialog, &QDialog::reject);
        dialog.exec();
        duringJob = ui.field->text();
    }
    EXPECT_TRUE(dialogAnswered);
    EXPECT_EQ(duringJob, "");
    testsupport::pump(100ms);
    EXPECT_EQ(ui.field->text(), "ab");
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(notices.count, 1);
}

// A window's shortcuts are matched only while it is the active one; a key held
// in a job runs as it would have when typed, also when the user made another
// window active meanwhile, and that window is active again after. A key whose
// window closed meanwhile goes nowhere else, and the notice says so once.
TEST(InputHold, HeldKeysRunInTheirOwnWindowWhicheverIsActiveAtTheJobsEnd)
{
    FieldAndButton typedIn;
    int turns = 0;
    auto* turn = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), &typedIn.window);
    QObject::connect(turn, &QShortcut::activated, &typedIn.window, [&] { ++turns; });
    FieldAndButton activeLater;
    auto closing = std::make_unique<FieldAndButton>();
    showWindow(typedIn.window);
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == &typedIn.window; }, 5s));
    int drops = 0;
    platform::setKeyDropNotice([&] { ++drops; });

    bool otherActiveInJob = false;
    {
        const platform::JobWait job;
        inAHeldWait([&] {
            press(typedIn.window, Qt::Key_Tab, "", Qt::ControlModifier);
            press(typedIn.window, Qt::Key_A, "a");
            press(closing->window, Qt::Key_X, "x");
            press(typedIn.window, Qt::Key_B, "b");
        });
        EXPECT_EQ(typedIn.field->text(), "");
        closing->window.hide();
        activeLater.window.activateWindow();
        otherActiveInJob =
            testsupport::waitUntil([&] { return QApplication::activeWindow() == &activeLater.window; }, 5s);
    }
    ASSERT_TRUE(otherActiveInJob);
    EXPECT_TRUE(testsupport::waitUntil([&] { return typedIn.field->text() == "ab"; }, 5s))
        << typedIn.field->text().toStdString();
    testsupport::pump(50ms);
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(activeLater.field->text(), "");
    EXPECT_EQ(closing->field->text(), "");
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(QApplication::activeWindow(), &activeLater.window);
    platform::setKeyDropNotice(nullptr);
}

namespace {

// A window whose Ctrl+Tab turns something, as the main window's turns its page.
struct TurningWindow : FieldAndButton {
    int turns = 0;
    TurningWindow()
    {
        auto* turn = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), &window);
        QObject::connect(turn, &QShortcut::activated, &window, [this] { ++turns; });
    }
};

// A box that Return closes through its default button, Escape as dialogs do.
struct Box {
    QDialog dialog;
    Box()
    {
        auto* ok = new QPushButton("OK", &dialog);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    }
};

// The user makes window the active one (a click on its frame).
bool focusOn(QWidget& window)
{
    window.activateWindow();
    return testsupport::waitUntil([&] { return QApplication::activeWindow() == &window; }, 5s);
}

}  // namespace

// Whatever the held keys did when they ran (closed the window they were typed
// in, opened a box and closed it, left every window as it was, or only let go
// in a job's box whose key presses it had taken), the window the window
// system has focused is the active one afterwards, and its shortcuts act at
// once. A key release whose press ran is no unused key: no notice.
TEST(InputHold, AfterHeldKeysRunTheWindowTheSystemFocusedTakesItsShortcuts)
{
    enum class Keys { CloseTheirWindow, OpenABoxAndCloseIt, LeaveWindowsAsTheyWere, PressesTakenByAJobsBox };
    const std::pair<Keys, const char*> cases[] = {
        {Keys::CloseTheirWindow, "Return closes the box it was typed in"},
        {Keys::OpenABoxAndCloseIt, "Ctrl+B opens the box, Escape closes it"},
        {Keys::LeaveWindowsAsTheyWere, "a letter typed in another window"},
        {Keys::PressesTakenByAJobsBox, "Ctrl+Q and Return taken by a box of the job"},
    };
    for (const auto& [keys, what] : cases) {
        SCOPED_TRACE(what);
        TurningWindow typedIn;
        auto* open = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), &typedIn.window);
        Box box;
        QObject::connect(open, &QShortcut::activated, &box.dialog, [&] {
            box.dialog.show();
            box.dialog.activateWindow();
        });
        TurningWindow focused;
        int drops = 0;
        platform::setKeyDropNotice([&] { ++drops; });
        // What a window manager does when the box it focused closes, and the
        // offscreen platform does not: it focuses the window focused before.
        bool fallBack = false;
        QObject::connect(&box.dialog, &QDialog::finished, &focused.window, [&] {
            if (fallBack)
                focused.window.activateWindow();
        });
        {
            const platform::JobWait job;
            switch (keys) {
            case Keys::CloseTheirWindow:
                box.dialog.show();
                ASSERT_TRUE(focusOn(box.dialog));
                inAHeldWait([&] { press(box.dialog, Qt::Key_Return, "\r"); });
                break;
            case Keys::OpenABoxAndCloseIt:
                // The box is up while the keys are typed, and the job closes it.
                box.dialog.show();
                ASSERT_TRUE(focusOn(typedIn.window));
                inAHeldWait([&] { press(typedIn.window, Qt::Key_B, "", Qt::ControlModifier); });
                ASSERT_TRUE(focusOn(box.dialog));
                inAHeldWait([&] { press(box.dialog, Qt::Key_Escape, ""); });
                box.dialog.hide();
                fallBack = true;
                break;
            case Keys::LeaveWindowsAsTheyWere:
                ASSERT_TRUE(focusOn(typedIn.window));
                inAHeldWait([&] { press(typedIn.window, Qt::Key_A, "a"); });
                break;
            case Keys::PressesTakenByAJobsBox: {
                // The box's own loop takes the presses; Return closes it, and
                // its release comes in the job's next wait.
                QTimer::singleShot(5, &box.dialog, [&] {
                    press(box.dialog, Qt::Key_Q, "", Qt::ControlModifier);
                    qt_handleKeyEvent(box.dialog.windowHandle(), QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier,
                                      "\r");
                });
                box.dialog.exec();
                inAHeldWait([&] {
                    qt_handleKeyEvent(box.dialog.windowHandle(), QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier,
                                      "\r");
                });
                break;
            }
            }
            ASSERT_TRUE(focusOn(focused.window));
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return !box.dialog.isVisible(); }, 5s));
        if (keys == Keys::LeaveWindowsAsTheyWere) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return typedIn.field->text() == "a"; }, 5s));
        }
        testsupport::pump(50ms);
        EXPECT_EQ(QApplication::activeWindow(), &focused.window);
        press(focused.window, Qt::Key_Tab, "", Qt::ControlModifier);
        EXPECT_EQ(focused.turns, 1);
        EXPECT_EQ(typedIn.turns, 0);
        EXPECT_EQ(drops, 0);
        platform::setKeyDropNotice(nullptr);
    }
}

namespace {

// A window with a menu bar, its own shortcuts and a field with the focus; what
// its keys did is written to effects.
struct ShortcutWindow {
    QMainWindow window;
    QLineEdit* field = new QLineEdit;
    QStringList effects;
    ShortcutWindow()
    {
        QMenu* file = window.menuBar()->addMenu("&File");
        file->addAction("&New");
        QMenu* help = window.menuBar()->addMenu("&Help");
        QAction* contents = help->addAction("&Contents");
        contents->setShortcut(QKeySequence("Ctrl+?"));
        help->addAction("&About");
        for (QMenu* menu : {file, help}) {
            QObject::connect(menu, &QMenu::aboutToShow, &window, [this, menu] { effects << "open " + menu->title(); });
            QObject::connect(menu, &QMenu::triggered, &window,
                             [this](QAction* a) { effects << "chosen " + a->text(); });
        }
        for (const char* keys : {"Ctrl+Tab", "Ctrl+Shift+Tab"}) {
            auto* shortcut = new QShortcut(QKeySequence(keys), &window);
            QObject::connect(shortcut, &QShortcut::activated, &window, [this, keys] { effects << keys; });
        }
        window.setCentralWidget(field);
        showWindow(window);
        field->setFocus();
    }
};

}  // namespace

// Keys held in a job go back in with all that the window system gave them
// (native scan code, virtual key and modifiers, text, time): the shortcuts,
// the menus and the focus widget are given the same events as when the keys
// are typed idle, and act the same. On X the shortcut map finds Ctrl+? for
// Ctrl+Shift+/ only by the native ones. A press a shortcut took goes back as
// that shortcut's keys, so the focus widget is asked about those (the test on
// an X server below shows why).
TEST(InputHold, HeldKeysGoBackInWithAllTheWindowSystemGave)
{
    using namespace testsupport::xkeys;
    struct Case {
        const char* what;
        std::initializer_list<testsupport::XKey> keys;
    };
    const Case cases[] = {
        {"Ctrl+?", {kCtrlQuestion}},
        {"Ctrl+Tab and Ctrl+Shift+Tab", {kCtrlTab, kCtrlShiftTab}},
        {"Alt+H, A: a menu's item by its letters", {kAltH, kA}},
        {"Alt+F, Escape, then a letter", {kAltF, kEscape, kEscape, kX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList idleEvents;
        QStringList idleEffects;
        QString idleText;
        for (bool held : {false, true}) {
            ShortcutWindow w;
            ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == &w.window; }, 5s));
            testsupport::KeyEventLog log;
            ulong clock = 1000;
            if (held) {
                const platform::JobWait job;
                inAHeldWait([&] { testsupport::typeX(w.window.windowHandle(), c.keys, &clock); });
                EXPECT_TRUE(w.effects.isEmpty()) << w.effects.join(", ").toStdString();
            } else {
                testsupport::typeX(w.window.windowHandle(), c.keys, &clock);
            }
            testsupport::pump(50ms);
            if (QWidget* menu = QApplication::activePopupWidget())
                menu->close();
            if (!held) {
                idleEvents = log.compared();
                idleEffects = w.effects;
                idleText = w.field->text();
                ASSERT_FALSE(idleEvents.isEmpty());
                continue;
            }
            EXPECT_EQ(log.compared(), idleEvents) << "held:\n"
                                                  << log.compared().join("\n").toStdString() << "\ntyped idle:\n"
                                                  << idleEvents.join("\n").toStdString();
            EXPECT_EQ(w.effects, idleEffects) << w.effects.join(", ").toStdString();
            EXPECT_EQ(w.field->text(), idleText);
        }
    }
}

// A window that a held key opens takes the keys typed after it into the
// window the key was typed in, while it is open, as it would have had it
// opened at once; keys typed into another window still run there.
TEST(InputHold, AWindowAHeldKeyOpensTakesTheKeysTypedAfterIt)
{
    using namespace testsupport::xkeys;
    enum class Then { ReturnClosesIt, KeyInAnotherWindow, ReturnThenAKeyInTheFirst };
    struct Case {
        Then then;
        bool openBehind;  // the box is open already, behind the first window
        const char* what;
    };
    const Case cases[] = {
        {Then::ReturnClosesIt, false, "Ctrl+B, x, Return"},
        {Then::KeyInAnotherWindow, false, "Ctrl+B, x, then y in another window"},
        {Then::ReturnThenAKeyInTheFirst, false, "Ctrl+B, x, Return, z: the z in the first window again"},
        {Then::ReturnClosesIt, true, "the box open behind: Ctrl+B brings it forward, x, Return"},
        {Then::ReturnThenAKeyInTheFirst, true, "the box open behind: Ctrl+B, x, Return, z"},
    };
    for (const auto& [then, openBehind, what] : cases) {
        SCOPED_TRACE(what);
        FieldAndButton first;
        FieldAndButton other;
        // A box with a field, closed by Return through its default button.
        QDialog box(&first.window);
        auto* boxField = new QLineEdit(&box);
        auto* ok = new QPushButton("OK", &box);
        ok->setDefault(true);
        auto* layout = new QVBoxLayout(&box);
        layout->addWidget(boxField);
        layout->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
        int opened = 0;
        auto* open = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), &first.window);
        // As the program brings a window forward: shown, raised, activated.
        QObject::connect(open, &QShortcut::activated, &box, [&] {
            ++opened;
            box.show();
            box.raise();
            box.activateWindow();
            boxField->setFocus();
        });
        if (openBehind) {
            box.show();
            ASSERT_TRUE(focusOn(box));
        }
        ASSERT_TRUE(focusOn(first.window));
        first.field->setFocus();
        {
            const platform::JobWait job;
            ulong clock = 1000;
            inAHeldWait([&] {
                QWindow* typedIn = first.window.windowHandle();
                testsupport::typeX(typedIn, {kCtrlB, kX}, &clock);
                if (then == Then::KeyInAnotherWindow)
                    testsupport::typeX(other.window.windowHandle(), {kY}, &clock);
                else
                    testsupport::typeX(typedIn, {kReturn}, &clock);
                if (then == Then::ReturnThenAKeyInTheFirst)
                    testsupport::typeX(typedIn, {kZ}, &clock);
            });
            EXPECT_EQ(opened, 0);
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return opened == 1 && boxField->text() == "x"; }, 5s))
            << opened << " " << boxField->text().toStdString();
        testsupport::pump(50ms);
        EXPECT_EQ(box.isVisible(), then == Then::KeyInAnotherWindow);
        EXPECT_EQ(box.result(), then == Then::KeyInAnotherWindow ? 0 : int(QDialog::Accepted));
        EXPECT_EQ(first.field->text(), then == Then::ReturnThenAKeyInTheFirst ? "z" : "");
        EXPECT_EQ(other.field->text(), then == Then::KeyInAnotherWindow ? "y" : "");
    }
}

namespace {

// A window of two fields; the first has the focus, and Ctrl+B moves it to the
// second.
struct TwoFields {
    QWidget window;
    QLineEdit* first = new QLineEdit;
    QLineEdit* second = new QLineEdit;
    TwoFields()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), &window);
        QObject::connect(next, &QShortcut::activated, second, [this] { second->setFocus(); });
        showWindow(window);
        first->setFocus();
    }
};

}  // namespace

// A dead key and a letter are composed by the input context as they are
// typed, into text it sends the focus widget (no key event). Typed during a
// hold, that text is held with the keys around it and goes where the keys
// before it leave the focus: ô, typed after Ctrl+B but composed while the
// first field still had the focus, goes into the second field, as typed idle.
TEST(InputHold, ComposedTextIsHeldInItsPlaceAmongTheKeys)
{
    using namespace testsupport::dekeys;
    using testsupport::xkeys::kA;
    using testsupport::xkeys::kCtrlB;
    ASSERT_NE(testsupport::inputContext(), nullptr) << "no input context to compose with";
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "typed idle");
        TwoFields w;
        ASSERT_TRUE(focusOn(w.window));
        w.first->setFocus();
        ulong clock = 1000;
        const auto type = [&] {
            testsupport::typeX(w.window.windowHandle(), {kA, kDeadAcute, kE, kB, kCtrlB, kC, kDeadCircumflex, kO, kY},
                               &clock);
        };
        if (held) {
            const platform::JobWait job;
            inAHeldWait(type);
            EXPECT_EQ(w.first->text() + w.second->text(), "");
        } else {
            type();
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return !w.second->text().isEmpty(); }, 5s));
        testsupport::pump(50ms);
        EXPECT_EQ(w.first->text(), QString::fromUtf8("a\u00e9b"));
        EXPECT_EQ(w.second->text(), QString::fromUtf8("c\u00f4y"));
    }
}

// On an X server, typed at with xdotool: Ctrl+? typed with a US layout during
// a hold, then the layout switched to German before the held keys run. The
// platform reads a key's scan code under the layout in force when the key
// goes in, where that code is - (Ctrl+_), so the press goes back as the
// shortcut it took when typed. A dead key and a letter typed under the
// German layout come out in order with the keys around them.
TEST(InputHold, AHeldShortcutKeepsItsMeaningWhenTheLayoutChangesBeforeItRuns)
{
    for (const char* tool : {"Xvfb", "xdotool", "setxkbmap"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " missing";
    if (testsupport::rerunOnXServer())
        return;
    // On the X server.
    const auto run = [](const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    ASSERT_TRUE(run("setxkbmap", {"us"}));
    ShortcutWindow w;
    ASSERT_TRUE(run("xdotool", {"windowfocus", "--sync", QString::number(w.window.winId())}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == &w.window; }, 10s));
    w.field->setFocus();
    // The presses the field is asked about before the shortcuts: what the
    // platform read a key as when it was typed.
    QList<int> asked;
    struct Asked : QObject {
        QLineEdit* field;
        QList<int>* keys;
        bool eventFilter(QObject* receiver, QEvent* event) override
        {
            if (receiver == field && event->type() == QEvent::ShortcutOverride)
                keys->append(static_cast<QKeyEvent*>(event)->key());
            return false;
        }
    } watch;
    watch.field = w.field;
    watch.keys = &asked;
    QApplication::instance()->installEventFilter(&watch);

    // Typed idle, Ctrl+? opens the contents.
    ASSERT_TRUE(run("xdotool", {"key", "ctrl+shift+slash"}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.effects.contains("chosen &Contents"); }, 10s))
        << w.effects.join(", ").toStdString();
    w.effects.clear();

    {
        const platform::JobWait job;
        int step = 0;
        bool ran = true;
        platform::clock().pauseUntil(
            60000,
            [&] {
                switch (step) {
                case 0:
                    ran = ran && run("xdotool", {"key", "ctrl+shift+slash"});
                    break;
                case 1:
                    if (!asked.contains(Qt::Key_Question))
                        return false;
                    asked.clear();
                    // Qt reads the new layout once a key it reads as - shows it.
                    ran = ran && run("setxkbmap", {"de"}) && run("xdotool", {"key", "minus"});
                    break;
                case 2:
                    if (!asked.contains(Qt::Key_Minus))
                        return false;
                    asked.clear();
                    ran = ran && run("xdotool", {"key", "dead_acute", "e", "minus"});
                    break;
                default:
                    return asked.contains(Qt::Key_Minus) || !ran;
                }
                ++step;
                return !ran;
            },
            -1, platform::UserInput::Held);
        ASSERT_TRUE(ran);
        ASSERT_EQ(step, 3);
        EXPECT_TRUE(w.effects.isEmpty()) << w.effects.join(", ").toStdString();
        EXPECT_EQ(w.field->text(), "");
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return w.field->text().size() >= 3; }, 10s))
        << w.field->text().toStdString();
    testsupport::pump(100ms);
    EXPECT_EQ(w.effects, QStringList{"chosen &Contents"});
    EXPECT_EQ(w.field->text(), QString::fromUtf8("-\u00e9-"));
}

namespace {

// The X server's keyboard group, locked as a group switch (Alt+Shift with
// grp:alt_shift_toggle) locks it. True once this program's key map reads
// probe, typed now, as meaning: Qt hears of the switch from the server.
bool lockGroup(int group, const testsupport::XKey& probe, QKeyCombination meaning)
{
    if (!testsupport::lockKeyboardGroup(group))
        return false;
    QKeyEvent typed(QEvent::KeyPress, probe.key, probe.modifiers, probe.scanCode, probe.keysym, 0, probe.text);
    return testsupport::waitUntil([&] { return platform::windowsystem::possibleKeys(typed).contains(meaning); }, 10s);
}

}  // namespace

// On an X server with the layouts "us,ru": a press that matched no shortcut
// when typed, held, and the group switched before it runs. The platform reads
// a key's scan code under the group in force when the key goes in, where the
// same key is another (Ctrl+Shift with the key right of '.' is Ctrl+, under
// ru and Ctrl+? under us; with 7, Ctrl+& under us and Ctrl+? under ru), so
// the shortcuts are offered what it meant when typed: as typed idle, nothing
// opens, the Ctrl+Tab typed next turns, and the letters land in the field,
// each as its group gave it.
TEST(InputHold, AHeldKeyKeepsItsMeaningAcrossAGroupSwitch)
{
    for (const char* tool : {"Xvfb", "setxkbmap"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " missing";
    if (testsupport::rerunOnXServer())
        return;
    // On the X server.
    QProcess setxkbmap;
    setxkbmap.start("setxkbmap", {"-layout", "us,ru"});
    ASSERT_TRUE(setxkbmap.waitForFinished(30000) && setxkbmap.exitCode() == 0);
    using namespace testsupport;
    const QKeyCombination ctrlQuestion(Qt::ControlModifier, Qt::Key_Question);
    struct Group {
        int index;
        XKey probe;  // a key that reads as meaning only in this group
        QKeyCombination meaning;
    };
    const Group us{0, xkeys::kCtrlQuestion, ctrlQuestion};
    const Group ru{1, rukeys::kCtrlQuestion, ctrlQuestion};
    struct Case {
        const char* what;
        Group typedIn;
        std::initializer_list<XKey> before;  // typed in that group
        Group then;
        std::initializer_list<XKey> after;  // typed in the other
    };
    const Case cases[] = {
        {"Ctrl+, under ru, then Ctrl+Tab, x under us",
         ru,
         {rukeys::kYa, rukeys::kCtrlComma},
         us,
         {xkeys::kCtrlTab, xkeys::kX}},
        {"Ctrl+& under us, then Ctrl+Tab, a Cyrillic letter under ru",
         us,
         {xkeys::kA, xkeys::kCtrlAmpersand},
         ru,
         {xkeys::kCtrlTab, rukeys::kChe}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList idleEvents;
        QStringList idleEffects;
        QString idleText;
        for (bool held : {false, true}) {
            SCOPED_TRACE(held ? "held" : "typed idle");
            ShortcutWindow w;
            ASSERT_TRUE(focusOn(w.window));
            w.field->setFocus();
            ASSERT_TRUE(lockGroup(c.typedIn.index, c.typedIn.probe, c.typedIn.meaning));
            KeyEventLog log;
            ulong clock = 1000;
            bool switched = false;
            const auto type = [&] {
                typeX(w.window.windowHandle(), c.before, &clock);
                switched = lockGroup(c.then.index, c.then.probe, c.then.meaning);
                typeX(w.window.windowHandle(), c.after, &clock);
            };
            if (held) {
                const platform::JobWait job;
                inAHeldWait(type);
                EXPECT_TRUE(w.effects.isEmpty()) << w.effects.join(", ").toStdString();
                EXPECT_EQ(w.field->text(), "");
            } else {
                type();
            }
            ASSERT_TRUE(switched);
            EXPECT_TRUE(waitUntil([&] { return w.field->text().size() == 2; }, 10s)) << w.field->text().toStdString();
            pump(50ms);
            if (!held) {
                idleEvents = log.compared();
                idleEffects = w.effects;
                idleText = w.field->text();
                EXPECT_EQ(idleEffects, QStringList{"Ctrl+Tab"});
                continue;
            }
            EXPECT_EQ(log.compared(), idleEvents) << "held:\n"
                                                  << log.compared().join("\n").toStdString() << "\ntyped idle:\n"
                                                  << idleEvents.join("\n").toStdString();
            EXPECT_EQ(w.effects, idleEffects) << w.effects.join(", ").toStdString();
            EXPECT_EQ(w.field->text(), idleText);
        }
    }
    EXPECT_TRUE(lockGroup(0, xkeys::kCtrlQuestion, QKeyCombination(Qt::ControlModifier, Qt::Key_Question)));
}
