/*
 * Walks a PageHistory through visits, Back, Next and menu choices, and compares the entry order,
 * the position HistoryNum and the two flags with worked values. Entries run from the Next end at
 * index 0 to an entry with an empty file at the far end, and a visit inserts at the current
 * position, so Back raises HistoryNum and Next lowers it. The tests set IsBackHistory themselves
 * after a visit, because add leaves Back off for a first page. The last test covers historyTitle,
 * which finds a page's title in the contents.
 */
#include "help/engine/PageHistory.h"

#include "help/engine/HelpSearch.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <QStringList>

namespace {

// The entry with an empty file prints as S, so a history holding one added page A reads "A,S" and
// the end entry shows up in every comparison.
QString files(const PageHistory& h)
{
    QStringList names;
    for (const auto& e : h.entries())
        names << (e.file.isEmpty() ? QStringLiteral("S") : e.file);
    return names.join(u',');
}

}  // namespace

// The window's own steps, as the help window makes them: a visit inserts an
// entry and makes Back available; the first page is recorded without that.
TEST(PageHistory, FollowsTheWorkedSequence)
{
    enum Action { OpenFirst, Visit, Back, Next, ChooseFromMenu };
    struct Step {
        Action action;
        const char* page;  // the page visited or chosen
        const char* entries;
        int num;
        bool back;
        bool next;
        const char* shown;  // "" when the step loads nothing
    };
    // With C,B,A,S at position 0, Back moves to 1 and shows B. Visiting D there inserts it at
    // index 1, giving C,D,B,A,S with the position still 1, so D is current and Next still reaches
    // C. Back turns off at A, because only S lies beyond it.
    const Step steps[] = {
        {OpenFirst, "A", "A,S", 0, false, false, "A"},
        {Visit, "B", "B,A,S", 0, true, false, "B"},
        {Visit, "C", "C,B,A,S", 0, true, false, "C"},
        {Back, "", "C,B,A,S", 1, true, true, "B"},
        {Back, "", "C,B,A,S", 2, false, true, "A"},
        {Back, "", "C,B,A,S", 2, false, true, ""},  // disabled: nothing happens
        {Next, "", "C,B,A,S", 1, true, true, "B"},
        {Visit, "D", "C,D,B,A,S", 1, true, true, "D"},  // a link followed inside B
        {Next, "", "C,D,B,A,S", 0, true, false, "C"},
        {ChooseFromMenu, "A", "A,C,D,B,A,S", 0, true, false, "A"},
        {Visit, "H", "H,A,C,D,B,A,S", 0, true, false, "H"},  // Home
    };
    PageHistory h;
    int n = 0;
    for (const Step& s : steps) {
        ++n;
        QString shown;
        switch (s.action) {
        case OpenFirst:
            h.add(s.page, s.page);
            shown = s.page;
            break;
        case Visit:
            h.add(s.page, s.page);
            h.IsBackHistory = true;
            shown = s.page;
            break;
        case Back:
            // A step that does nothing returns no value, which becomes an empty string here and
            // matches the "" in the table.
            shown = h.back().value_or(QString());
            break;
        case Next:
            shown = h.next().value_or(QString());
            break;
        case ChooseFromMenu: {
            const auto menu = h.menuEntries();
            QStringList listed;
            for (const auto& m : menu)
                listed << m.file + (m.checked ? "*" : "");
            // The expected text can be fixed because the table opens the menu once, at position 0
            // with C,D,B,A,S. C is the current entry and carries the mark, and S is left out.
            EXPECT_EQ(listed.join(u','), "C*,D,B,A");
            // Choosing A from the menu is a new visit: it inserts a second A at the front and does
            // not move to the old one.
            h.add(s.page, s.page);
            h.IsBackHistory = true;
            shown = s.page;
            break;
        }
        }
        EXPECT_EQ(files(h), s.entries) << "step " << n;
        EXPECT_EQ(h.HistoryNum, s.num) << "step " << n;
        EXPECT_EQ(h.IsBackHistory, s.back) << "step " << n;
        EXPECT_EQ(h.IsNextHistory, s.next) << "step " << n;
        EXPECT_EQ(shown, s.shown) << "step " << n;
    }
    // Back now leads through A, C, D, B and A.
    QStringList backs;
    // The loop relies on back() clearing the flag when it reaches the last page before S. From H
    // at 0 in H,A,C,D,B,A,S that takes five steps, ending at position 5.
    while (h.IsBackHistory)
        backs << *h.back();
    EXPECT_EQ(backs.join(u','), "A,C,D,B,A");
}

TEST(PageHistory, AVisitAfterBackKeepsTheNextSide)
{
    PageHistory h;
    for (const char* p : {"A", "B", "C"}) {
        h.add(p, p);
        h.IsBackHistory = true;
    }
    h.back();
    h.back();
    ASSERT_EQ(h.HistoryNum, 2);
    // Two steps back from C stand on A at index 2. D goes in at that index and pushes A to 3, so B
    // and C keep their places and Next still leads to them.
    h.add("D", "D");
    EXPECT_EQ(files(h), "C,B,D,A,S");
    EXPECT_EQ(h.HistoryNum, 2);
    EXPECT_EQ(*h.next(), "B");
    EXPECT_EQ(*h.next(), "C");
    EXPECT_EQ(*h.back(), "B");
}

TEST(PageHistory, NothingStepsOrPopsUpOnTheFirstPage)
{
    PageHistory h;
    h.add("A", "A");
    EXPECT_FALSE(h.back().has_value());
    EXPECT_FALSE(h.next().has_value());
    // The history does hold A and S here, yet the menu is empty while there is nowhere to step.
    EXPECT_TRUE(h.menuEntries().isEmpty());
}

TEST(PageHistory, BackAtTheOldestEntryShowsItAgainAndTurnsBackOff)
{
    PageHistory h;
    h.add("A", "A");
    h.IsBackHistory = true;  // as after a visit that found Back already at the end
    // The entries are A,S with the position at 0, so there is no older page to move to. The call
    // still returns A, which makes the caller load it again.
    EXPECT_EQ(*h.back(), "A");
    EXPECT_FALSE(h.IsBackHistory);
    EXPECT_EQ(h.HistoryNum, 0);
}

TEST(PageHistory, PopUpListsAtMostFifteenEntriesFromTheNextEnd)
{
    PageHistory h;
    // Each visit goes in at index 0, so page i ends up at index 19 - i: "19" is first and "0" is
    // last before the end entry.
    for (int i = 0; i < 20; ++i) {
        h.add(QString::number(i), "t" + QString::number(i));
        h.IsBackHistory = true;
    }
    auto menu = h.menuEntries();
    ASSERT_EQ(menu.size(), 15);
    EXPECT_EQ(menu.first().file, "19");
    EXPECT_EQ(menu.first().title, "t19");
    EXPECT_TRUE(menu.first().checked);
    EXPECT_EQ(menu.last().index, 14);
    for (int i = 0; i < 16; ++i)
        h.back();
    // Position 16 is past index 14, the last one the menu shows. The menu does not slide along to
    // include the current entry, so no row is checked.
    ASSERT_EQ(h.HistoryNum, 16);
    menu = h.menuEntries();
    EXPECT_EQ(menu.size(), 15);
    for (const auto& m : menu)
        EXPECT_FALSE(m.checked) << m.index;
}

TEST(PageHistory, TitleComesFromTheContentsOrTheFileName)
{
    pugi::xml_document toc;
    ASSERT_TRUE(toc.load_string(R"(<helpbook>
        <chapter name="Ports"><page name="Choosing a port" source="pages/port.htm"/></chapter>
        <page name="Second listing" source="pages/port.htm"/>
        <page name="It's quoted" source="pages/o'clock.htm"/>
        </helpbook>)"));
    // Sources in the contents are relative to this folder: root + "/pages/port.htm" has to match
    // "pages/port.htm".
    const QString root = "/opt/q/Resources/Help";
    struct Case {
        QString page;
        QString title;
    };
    const Case cases[] = {
        {root + "/pages/port.htm", "Choosing a port"},   // the first of two in document order
        {root + "/pages/o'clock.htm", "It's quoted"},    // an apostrophe breaks no query
        {root + "/pages/unlisted.htm", "unlisted.htm"},  // not in the contents
        {"/tmp/elsewhere/port.htm", "port.htm"},         // outside the help folder
    };
    for (const Case& c : cases) {
        // A fresh error string for each case keeps a message from one case out of the next.
        // Falling back to the file name counts as success and leaves it empty.
        QString error;
        const auto title = historyTitle(&toc, root, c.page, &error);
        ASSERT_TRUE(title.has_value()) << c.page.toStdString();
        EXPECT_EQ(*title, c.title);
        EXPECT_TRUE(error.isEmpty());
    }
    QString error;
    // Null contents are a failure, unlike a page the contents do not list: no title comes back and
    // the error text is set.
    EXPECT_FALSE(historyTitle(nullptr, root, root + "/pages/port.htm", &error).has_value());
    EXPECT_EQ(error, help::kTocMissingText);
}
