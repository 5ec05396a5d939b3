#pragma once

// The pages a help window has shown, stepped through with Back and Next and
// offered in the history pop-up. A visit is inserted at the current place and
// nothing is ever cut off, so the pages on the Next side stay reachable.
// Index 0 is the Next end; Back moves toward higher indexes.

#include <QList>
#include <QString>

#include <optional>

namespace pugi {
class xml_document;
}

class PageHistory {
public:
    struct Entry {
        QString file;  // absolute path; empty only in the sentinel
        QString title;
    };

    // One row of the history pop-up.
    struct MenuEntry {
        QString title;
        QString file;
        int index = 0;
        bool checked = false;
    };

    // The pop-up lists no more than this many entries, from the Next end.
    static constexpr int kMenuEntries = 15;

    // Inserts a visit at the current place; the entry that was current and
    // those behind it move one step toward the Back end.
    void add(const QString& file, const QString& title);

    // The page a Back (or Next) step shows: nullopt while the step is not
    // available, "" when it lands on the sentinel (nothing to load).
    std::optional<QString> back();
    std::optional<QString> next();

    // The pop-up's rows; empty while neither step is available.
    QList<MenuEntry> menuEntries() const;

    // Real entries, sentinel excluded.
    int count() const { return int(m_entries.size()) - 1; }
    const QList<Entry>& entries() const { return m_entries; }

    int HistoryNum = 0;
    bool IsBackHistory = false;
    bool IsNextHistory = false;

private:
    void updateBack(int last);

    // The last element is the sentinel: no page and no title.
    QList<Entry> m_entries{Entry{}};
};

// The title a page is listed under: the name of the first page element of
// the contents document whose source is the page's path below the help
// folder, else the file's name. nullopt, with the contents file's message in
// error, when there is no contents document: the page then gets no entry.
std::optional<QString> historyTitle(const pugi::xml_document* toc, const QString& helpFolder, const QString& page,
                                    QString* error);
