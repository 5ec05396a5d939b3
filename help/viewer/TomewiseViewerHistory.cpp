// The help window's page history and the navigation bar above the lists:
// Back, Next, Home, Print, the history pop-up and their hover rings.
#include "help/engine/HelpPictures.h"
#include "help/engine/TomewiseGlobals.h"
#include "help/viewer/HelpCanvas.h"
#include "help/viewer/TomewiseViewer.h"

#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>

void TomewiseViewer::installNavigationBar()
{
    // Each button's look follows the history's switches at
    // every paint, so no step can leave a button looking as it did before.
    for (HelpCanvas* b : {BtnBack, BtnNext, BtnHistory, BtnHome, BtnPrint}) {
        b->onPaint = [this, b](QPainter& p) { paintNavButton(p, b); };
        b->onEnter = [this, b] {
            const bool on = b == BtnBack      ? IsBackHistory
                            : b == BtnNext    ? IsNextHistory
                            : b == BtnHistory ? IsBackHistory || IsNextHistory
                                              : true;
            setRing(b, on);
        };
        b->onExit = [this, b] { setRing(b, false); };
    }
    BtnBack->onPress([this] { BtnBack_MouseDown(); });
    BtnNext->onPress([this] { BtnNext_MouseDown(); });
    BtnHome->onPress([this] { BtnHome_MouseDown(); });
    BtnPrint->onPress([this] { BtnPrint_MouseDown(); });
    BtnHistory->onPress([this] { ShowTWHistoryMenu(); });
}

// --- navigation bar ---------------------------------------------------------

void TomewiseViewer::paintNavButton(QPainter& p, HelpCanvas* b)
{
    struct Look {
        const char* plain;
        const char* active;
        const char* mask;
        QPoint at;
        bool on;
    };
    Look look{};
    if (b == BtnBack)
        look = {"navback", "navbackcr", "navbackmask", {2, 4}, IsBackHistory};
    else if (b == BtnNext)
        look = {"navnext", "navnextcr", "navnextmask", {4, 4}, IsNextHistory};
    else if (b == BtnHistory)
        look = {"navhistory", "navhistorycr", "navhistorymask", {3, 4}, IsBackHistory || IsNextHistory};
    else if (b == BtnHome)
        look = {"navhome", nullptr, "navhomemask", {4, 4}, false};
    else if (b == BtnPrint)
        look = {"navprint", nullptr, "navprintmask", {4, 4}, false};
    if (b == BtnPrint && !ShowPrintButton)
        return;
    p.fillRect(b->rect(), darkBevelColour());
    // The plain picture sizes the drawing; the active one and the mask are cut to it.
    const QImage plain = help::byName(look.plain);
    const QImage shown = look.on && look.active ? help::byName(look.active) : plain;
    if (!plain.isNull())
        p.drawImage(look.at, masked(shown, help::byName(look.mask), plain.size()));
    if (m_ring == b) {
        p.setPen(LightShade);
        p.drawRect(b->rect().adjusted(0, 0, -1, -1));
    }
}

void TomewiseViewer::setRing(HelpCanvas* button, bool on)
{
    if (on)
        m_ring = button;
    else if (m_ring == button)
        m_ring = nullptr;
    button->update();
}

// A painter run wipes the hover ring; it comes back at the next enter.
void TomewiseViewer::PaintBack() { setRing(BtnBack, false); }
void TomewiseViewer::PaintNext() { setRing(BtnNext, false); }
void TomewiseViewer::PaintHistory() { setRing(BtnHistory, false); }
void TomewiseViewer::PaintHome() { setRing(BtnHome, false); }
void TomewiseViewer::PaintPrint() { setRing(BtnPrint, false); }

void TomewiseViewer::BtnPrint_MouseDown()
{
    if (ShowPrintButton)
        TomewiseGlobals::TWPrint();
}

// --- page history -----------------------------------------------------------

void TomewiseViewer::AddToHistory(const QString& page)
{
    if (page.isEmpty() || !QFileInfo::exists(page))
        return;
    QString error;
    const auto title = historyTitle(tocxml.isLoaded() ? &tocxml.document() : nullptr, HelpFolder, page, &error);
    if (!title) {
        TomewiseGlobals::TWError(error);
        return;
    }
    History.add(page, *title);
}

void TomewiseViewer::BtnBack_MouseDown() { showHistoryStep(History.back()); }

void TomewiseViewer::BtnNext_MouseDown() { showHistoryStep(History.next()); }

void TomewiseViewer::showHistoryStep(const std::optional<QString>& target)
{
    if (!target)
        return;
    PaintBack();
    PaintNext();
    // Whether History is active can change with the step; its look follows.
    PaintHistory();
    if (!target->isEmpty()) {
        ListTOC(*target);
        LoadHelpFile(*target, false, false, QString());
    }
}

void TomewiseViewer::BtnHome_MouseDown()
{
    if (HomePage.isEmpty())
        return;
    ListTOC(HomePage);
    LoadHelpFile(HomePage, true, false, QString());
}

void TomewiseViewer::ShowTWHistoryMenu()
{
    const QList<PageHistory::MenuEntry> entries = History.menuEntries();
    if (entries.isEmpty())
        return;
    if (m_historyMenu)
        m_historyMenu->deleteLater();
    m_historyMenu = new QMenu(this);
    m_historyMenu->setObjectName("TWHistoryMenu");
    for (const PageHistory::MenuEntry& e : entries) {
        QAction* action = m_historyMenu->addAction(e.title);
        action->setCheckable(true);
        action->setChecked(e.checked);
        connect(action, &QAction::triggered, this, [this, title = e.title, file = e.file] {
            // A page deleted since it was visited is offered but opens nothing.
            if (QFileInfo::exists(file))
                LoadHistoryTopic(title, file);
        });
    }
    m_historyMenu->popup(QCursor::pos());
}

void TomewiseViewer::LoadHistoryTopic(const QString&, const QString& page)
{
    if (page.isEmpty())
        return;
    ListTOC(page);
    LoadHelpFile(page, true, false, QString());
}

QMenu* TomewiseViewer::TWHistoryMenu() const { return m_historyMenu; }
