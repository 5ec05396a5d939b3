#pragma once

// The help window: the navigation bar, the Contents, Index and Search pages
// switched by tab buttons, the page view, the splitter handle, a status line
// and the list tools, laid out in fixed coordinates in a 700 x 400 content
// area below the menu bar. The engine makes it hidden, fills it, starts it
// and shows it; it opens topics from the lists and routes the links inside
// its pages.

#include "help/engine/HelpContents.h"
#include "help/engine/HelpIndex.h"
#include "help/engine/HelpRouting.h"
#include "help/engine/HelpViewer.h"
#include "help/engine/PageHistory.h"
#include "platform/EdgeLocks.h"

#include <QColor>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class HelpCanvas;
class HtmlView;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QStackedWidget;
class QToolButton;
class RowList;

class TomewiseViewer : public QMainWindow, public HelpViewer {
    Q_OBJECT
public:
    TomewiseViewer();
    ~TomewiseViewer() override;

    // Makes the engine open this window for its help requests.
    static void registerWithEngine();

    static constexpr int kFormWidth = 700;
    static constexpr int kFormHeight = 400;
    static constexpr int kMinWidth = 400;
    static constexpr int kMinHeight = 200;

    // --- what the engine calls ---
    void takeSettings(const HelpSettings& settings) override;
    void setTitle(const QString& title) override;
    void CustomizeHelp() override;
    bool StartError() const override { return m_StartError; }
    void Show() override;
    void OpenPage(const QString& page) override;
    void OpenSearch(const QString& text) override;
    void setFrame(int top, int left, int width, int height) override;
    void Close() override;
    QWidget* widget() override { return this; }

    // The content area below the menu bar, in whose coordinates the controls stand.
    QWidget* content() const { return m_content; }
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;

    // --- controls, in the order they are made ---
    HelpCanvas* TopNavSpacer = nullptr;
    HelpCanvas* TopNavBar = nullptr;
    HelpCanvas* BtnBack = nullptr;
    HelpCanvas* BtnNext = nullptr;
    HelpCanvas* BtnHome = nullptr;
    HelpCanvas* BtnPrint = nullptr;
    HelpCanvas* BtnHistory = nullptr;
    QStackedWidget* HelpTabs = nullptr;
    QLineEdit* SearchField = nullptr;
    RowList* HelpList = nullptr;
    RowList* SearchList = nullptr;
    QToolButton* SearchBtn = nullptr;
    QLineEdit* IndexField = nullptr;
    RowList* IndexList = nullptr;
    HelpCanvas* VertGrabber = nullptr;
    QLabel* StatusLabel = nullptr;
    HtmlView* HelpView = nullptr;
    struct AfterShown {
        QString file;
        std::function<void()> then;
    };
    AfterShown m_afterShown;
    HelpCanvas* BtnContents = nullptr;
    HelpCanvas* BtnIndex = nullptr;
    HelpCanvas* BtnSearch = nullptr;
    HelpCanvas* BtnSmaller = nullptr;
    HelpCanvas* BtnLarger = nullptr;
    HelpCanvas* BtnUp = nullptr;
    HelpCanvas* BtnDown = nullptr;
    HelpCanvas* BtnCollapse = nullptr;
    HelpCanvas* BtnExpand = nullptr;

    // --- settings the engine hands over ---
    QImage IconCategory;
    QImage IconCategoryOpen;
    QImage IconPage;
    QString HelpFolder;  // absolute path
    QString PrintSettings;
    QString FontName;
    QString AltFont;
    QString HomePage;  // absolute path, empty when none
    int FontSize = 0;
    bool UseVirtualVolume = false;
    bool UseFullTextSearch = false;
    bool ShowSearchHighlights = false;
    bool ShowPrintButton = false;

    // --- state ---
    help::HelpContents tocxml;
    int RowsAdded = 0;
    int FirstRow = 0;
    bool IsTWLink = false;
    QColor LightShade = Qt::black;
    QColor DarkShade = Qt::black;
    // The page history, and its place and switches under their own names.
    PageHistory History;
    int& HistoryNum = History.HistoryNum;
    bool& IsBackHistory = History.IsBackHistory;
    bool& IsNextHistory = History.IsNextHistory;

    // --- layout and colours (TomewiseViewer.cpp) ---
    void TabSelected(int tab);
    void HelpTabs_Change();
    void ConfigureGraphics();
    // The shade colours from the system's bevel colours.
    static QColor lightShadeOf(const QColor& lightBevel);
    static QColor darkShadeOf(const QColor& darkBevel);
    // The bevel colours the window reads; tests set their own.
    static void setBevelColours(const QColor& light, const QColor& dark);
    static QColor lightBevelColour();
    static QColor darkBevelColour();

    // --- contents and topics (TomewiseViewerTopics.cpp) ---
    void GetSelectedTopic(int row, int listNumber);
    void LoadHelpFile(const QString& file, bool addHistory, bool highlight, const QString& searchText);
    // Answers true when the view must not load the link itself.
    bool HelpView_CancelLoad(const QString& href);
    void HelpView_DocumentComplete(const QUrl& url);
    void HelpView_StatusChanged(const QString& href);
    void HelpView_Error(int code, const QString& message);
    void HelpView_CheckStarted(const QString& file);
    void HelpView_LayoutChecked(bool taken, const QString& kept, const QString& why);
    // Runs then once file is shown: now, or when the check of its layout
    // under way lets the view show it; never after another load.
    void afterShown(const QString& file, std::function<void()> then);
    // The home page, or the contents alone when there is none.
    void homePageFallback();
    void LoadTOC();
    void ListTOC(const QString& page);
    int ListTOCFolder(pugi::xml_node chapter, const QString& path, int row);
    void SelectListTopic(const QString& page);
    void SelectListDig(const QString& name);
    void HelpList_CellClick(int row);
    void HelpList_DoubleClick();
    void HelpList_ExpandRow(int row);
    void HelpList_CollapseRow(int row);

    // --- history and the navigation bar (TomewiseViewerHistory.cpp) ---
    void AddToHistory(const QString& page);
    void BtnBack_MouseDown();
    void BtnNext_MouseDown();
    // Shows the page a Back or Next step reached (an empty page: the search).
    void showHistoryStep(const std::optional<QString>& target);
    void BtnHome_MouseDown();
    void BtnPrint_MouseDown();
    void ShowTWHistoryMenu();
    void LoadHistoryTopic(const QString& title, const QString& page);
    void PaintBack();
    void PaintNext();
    void PaintHistory();
    void PaintHome();
    void PaintPrint();
    // The history pop-up last shown, or nullptr.
    QMenu* TWHistoryMenu() const;

    // --- index and search (TomewiseViewerIndex.cpp) ---
    void ListIndex();
    void IndexField_TextChange();
    void IndexList_Change();
    void StartSearch();
    // Returns what to say under the results of a search that stopped early, or nothing.
    QString SearchTOC(const QString& text);
    QString SearchHighlight(const QString& text, const QString& file);
    void ShowCredits();
    void SearchList_Change();

    // --- splitter and list tools (TomewiseViewerTools.cpp) ---
    bool IsCursorGrabbing(int x, int y) const;
    void placeSplit(int p);
    void BtnSmaller_MouseDown();
    void BtnLarger_MouseDown();
    void stepListRow(bool up);
    void setAllChapters(bool open);
    void SetFontName(const QString& name);
    void SetFontSize(int size);

    // Text of the status line for a refused link.
    static QString refusedLinkText(const QString& href);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the status line said a page was being laid out since the last load ended.
    bool m_layingOutSaid = false;
    struct Locked {
        QWidget* widget;
        platform::Locks locks;
    };
    void Layout();
    void CreateControls();
    void Event_Open();
    void Resized();
    void storeFrame();
    void followLink(const QString& href);
    // Hands a source or link that the window does not show to where it goes:
    // the desktop, the script hook or the status line's refusal. False for a
    // help page, which the caller opens.
    bool openElsewhere(help::LinkKind kind, const QString& target);
    bool openElsewhere(help::SourceKind kind, const QString& source);
    // Lists contents rows below the row being opened (or at the top); their count.
    int addContentsRows(const QList<help::HelpContents::Entry>& entries);
    static QIcon rowIcon(const QImage& picture);
    void contentResized(QSize from, QSize to);
    static QColor lessBright(const QColor& colour, int by);
    // Each concern's controls get their looks and handlers.
    void installTabs();
    void installNavigationBar();
    void installIndexAndSearch();
    void installSplitterAndTools();
    bool splitterEvent(QEvent* event);
    void paintNavButton(QPainter& p, HelpCanvas* button);
    void paintListTool(QPainter& p, HelpCanvas* button, const QImage& icon, bool leftOfPair);
    void setRing(HelpCanvas* button, bool on);
    template <class W>
    W* place(W* w, const char* name, int left, int top, int width, int height, const char* locks, QPoint origin);

    QWidget* m_content = nullptr;
    QWidget* m_pages[3] = {nullptr, nullptr, nullptr};
    std::vector<Locked> m_locked;
    QSize m_contentSize{kFormWidth, kFormHeight};
    bool m_StartError = false;
    bool m_closedOnce = false;
    QPointer<QMenu> m_historyMenu;
    help::IndexTypeAhead m_indexTypeAhead;
    // The button whose hover ring shows, until it is repainted or left.
    HelpCanvas* m_ring = nullptr;
    bool m_dragging = false;
};
