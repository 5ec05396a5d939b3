/*
 * Steps a window through its visited pages by moving HistoryNum over a list that ends in an empty
 * sentinel. Back and Next each return the page to show and then recompute both flags, which gate
 * the following step and the pop-up. The title lookup is separate and touches no history state.
 */
#include "help/engine/PageHistory.h"

#include "help/engine/HelpSearch.h"

#include <pugixml.hpp>

#include <QDir>
#include <QFileInfo>

// HistoryNum stays put, so it now points at the new entry; neither flag changes here.
void PageHistory::add(const QString& file, const QString& title) { m_entries.insert(HistoryNum, Entry{file, title}); }

void PageHistory::updateBack(int last)
{
    // Past last, on the sentinel, the flag keeps its value.
    if (HistoryNum == last)
        IsBackHistory = false;
    else if (HistoryNum < last)
        IsBackHistory = true;
}

std::optional<QString> PageHistory::back()
{
    if (!IsBackHistory)
        return std::nullopt;
    const int u = count();
    QString target;
    // The oldest real entry is returned without moving; on the sentinel neither branch runs and
    // target stays empty.
    if (HistoryNum == u - 1) {
        target = m_entries[HistoryNum].file;
    } else if (HistoryNum < u - 1) {
        ++HistoryNum;
        target = m_entries[HistoryNum].file;
    }
    IsNextHistory = u > 1 && HistoryNum != 0;
    updateBack(u - 1);
    return target;
}

std::optional<QString> PageHistory::next()
{
    if (!IsNextHistory)
        return std::nullopt;
    const int u = count();
    if (HistoryNum > 0)
        --HistoryNum;
    const QString target = m_entries[HistoryNum].file;
    updateBack(u - 1);
    IsNextHistory = u > 1 && HistoryNum != 0;
    return target;
}

QList<PageHistory::MenuEntry> PageHistory::menuEntries() const
{
    QList<MenuEntry> menu;
    if (!IsBackHistory && !IsNextHistory)
        return menu;
    // With 3 entries last is 3, the sentinel, which the empty-file test drops; with 20 it is 14,
    // giving rows 0 to 14.
    const int last = std::min(count(), kMenuEntries - 1);
    for (int i = 0; i <= last; ++i) {
        const Entry& e = m_entries[i];
        if (!e.file.isEmpty())
            menu.append({e.title, e.file, i, i == HistoryNum});
    }
    return menu;
}

std::optional<QString> historyTitle(const pugi::xml_document* toc, const QString& helpFolder, const QString& page,
                                    QString* error)
{
    if (toc == nullptr) {
        if (error)
            *error = help::kTocMissingText;
        return std::nullopt;
    }
    QString title = QFileInfo(page).fileName();
    // Sources name pages by their path below the help folder, "/" between names.
    const QString relative = QDir(helpFolder).relativeFilePath(page);
    // Binding the path as a variable keeps quotes in it from breaking the XPath expression.
    pugi::xpath_variable_set vars;
    vars.set("src", relative.toUtf8().constData());
    const pugi::xpath_query query("//page[@source=$src]", &vars);
    const pugi::xpath_node first = query.evaluate_node(*toc);
    if (first)
        title = QString::fromUtf8(first.node().attribute("name").value());
    return title;
}
