#include "core/MenuBar1.h"

#include "core/Globals.h"
#include "platform/InputHold.h"
#include "platform/Quit.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

struct ItemSpec {
    const char* menu;  // menu name
    const char* name;  // item name, the key commands are routed by
    const char* caption;
    const char* shortcut;
};

struct MenuSpec {
    const char* name;
    const char* caption;
};

// Every menu and item has its mnemonic ("&"), one letter per menu.
constexpr MenuSpec kMenus[] = {{"FileMenu", "&File"}, {"ViewMenu", "&View"}, {"HelpMenu", "&Help"}};

constexpr ItemSpec kItems[] = {
    {"FileMenu", "FileQuit", "&Quit", "Ctrl+Q"},
    {"ViewMenu", "ViewTrace", "&Trace", ""},
    {"ViewMenu", "ViewVerboseLogging", "&Verbose Logging", ""},
    {"HelpMenu", "HelpQM27DTUtilHelp", "QM27DTUtility &Help", "Ctrl+?"},
    {"HelpMenu", "HelpReleaseNotes", "QM27DT Firmware &Release Notes", ""},
    {"HelpMenu", "HelpAboutQM27DTUtil", "&About QM27DT Utility", ""},
    {"HelpMenu", "UntitledSeparator", "-", ""},
    {"HelpMenu", "BrowserHelp", "Open Help In &Browser", ""},
};

MenuBar1::Handler g_handler;
QList<QPointer<QMenuBar>> g_bars;

// Alt pressed and released alone, or F10, opens the first menu of the active
// window's bar, as desktops do; the style does not do it on its own.
class MenuKeys : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
            // Alt held for a click or while switching windows is no menu key.
            if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::WindowDeactivate)
                m_altAlone = false;
            return QObject::eventFilter(watched, event);
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool press = event->type() == QEvent::KeyPress;
        if (press && key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier)
            return openFirstMenu();
        if (key->key() == Qt::Key_Alt && (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier) {
            if (press && !key->isAutoRepeat())
                m_altAlone = true;
            else if (!press && std::exchange(m_altAlone, false))
                openFirstMenu();
            return false;
        }
        // Any other key in between makes Alt a modifier (Alt+F), not a key of its own.
        if (press)
            m_altAlone = false;
        return false;
    }

private:
    static bool openFirstMenu()
    {
        QWidget* window = QApplication::activeWindow();
        if (!window || QApplication::activePopupWidget())
            return false;
        for (const auto& bar : std::as_const(g_bars)) {
            if (!bar || bar->window() != window || !bar->isVisible() || bar->actions().isEmpty())
                continue;
            bar->setActiveAction(bar->actions().first());
            return true;
        }
        return false;
    }
    bool m_altAlone = false;
};

void installMenuKeys()
{
    static QPointer<MenuKeys> keys;
    if (keys || !qApp)
        return;
    keys = new MenuKeys();
    keys->setParent(qApp);
    qApp->installEventFilter(keys);
}

void syncBar(QMenuBar* bar)
{
    if (QAction* a = MenuBar1::findAction(bar, "ViewTrace"))
        a->setChecked(Globals::m_TraceMode);
    if (QAction* a = MenuBar1::findAction(bar, "ViewVerboseLogging"))
        a->setChecked(Globals::m_Verbose);
}

}  // namespace

QMenuBar* MenuBar1::build(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    bar->setObjectName("MenuBar1");
    bar->setNativeMenuBar(false);
    for (const MenuSpec& m : kMenus) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(m.caption));
        menu->setObjectName(m.name);
        menu->menuAction()->setObjectName(m.name);
        if (QString(m.name) == "ViewMenu")
            QObject::connect(menu, &QMenu::aboutToShow, bar, [bar] { syncBar(bar); });
    }
    for (const ItemSpec& it : kItems) {
        auto* menu = bar->findChild<QMenu*>(it.menu);
        QAction* a = nullptr;
        if (QString(it.caption) == "-") {
            a = menu->addSeparator();
        } else {
            a = menu->addAction(QString::fromUtf8(it.caption));
            if (*it.shortcut)
                a->setShortcut(QKeySequence(QString::fromUtf8(it.shortcut)));
            const QString name = it.name;
            if (name == "ViewTrace" || name == "ViewVerboseLogging")
                a->setCheckable(true);
            if (name == "FileQuit") {
                QObject::connect(a, &QAction::triggered, bar, [] { MenuBar1::quit(); });
                // Quit is heard in every window, also one whose bar is hidden
                // (the progress window's during a load), and during a job's waits.
                window->addAction(a);
                platform::passHolds(a);
            } else
                QObject::connect(a, &QAction::triggered, bar, [name] { MenuBar1::dispatch(name); });
        }
        a->setObjectName(it.name);
    }
    syncBar(bar);
    g_bars.removeAll(nullptr);
    g_bars.append(bar);
    installMenuKeys();
    return bar;
}

void MenuBar1::setHandler(Handler handler) { g_handler = std::move(handler); }

bool MenuBar1::dispatch(const QString& itemName)
{
    const bool handled = g_handler ? g_handler(itemName) : false;
    syncChecks();
    return handled;
}

void MenuBar1::syncChecks()
{
    g_bars.removeAll(nullptr);
    for (const auto& bar : g_bars)
        syncBar(bar);
}

QAction* MenuBar1::findAction(QMenuBar* bar, const QString& itemName)
{
    if (!bar)
        return nullptr;
    for (QAction* a : bar->findChildren<QAction*>())
        if (a->objectName() == itemName)
            return a;
    return nullptr;
}

void MenuBar1::quit()
{
    // Every window is asked, also after one refused: a load's progress window
    // refuses, and the main window must still hear the request to say it will
    // close when the job ends. A window may take others with it, hence the
    // guarded list.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows << w;
    for (const QPointer<QWidget>& w : windows)
        if (w && w->isVisible() && !qobject_cast<QMenu*>(w.data()))
            w->close();
    // A window that refused to close (a job still running) keeps the program
    // alive until the job ends; the quit is remembered for then.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && !qobject_cast<QMenu*>(w)) {
            platform::deferQuit();
            return;
        }
    platform::requestQuit();
}
