#pragma once

// Whether a page's UTF-8 bytes hold a search text, answered as
// StripHTML(page).contains(text, case ignored) would answer it but without
// decoding the page: an ASCII text is looked for in the bytes themselves
// (sixteen places at a time with SSE2), and only the stretches of the page
// up to a place that may hold it are stripped, by the search's tag rule
// and reference table (PageText.h) written over bytes, not by Qt's rule
// (PageText.h says why).

#include <QByteArray>
#include <QString>

#include <vector>

namespace help {

// The search text in the forms the page test needs, worked out once per search.
class PageMatcher {
public:
    explicit PageMatcher(const QString& text);

    // Whether the plain text of the page holds the text, letter case ignored.
    // scratch is reused across pages and grown as needed.
    bool holds(const char* page, qsizetype size, std::vector<char>& scratch) const;

    // Whether the first part of a page shows that the page holds the text;
    // false leaves it to the whole page.
    bool partHolds(const char* part, qsizetype size, std::vector<char>& scratch) const;

private:
    bool exactly(const char* page, qsizetype size) const;

    QString m_text;
    QByteArray m_lower;
    bool m_ascii = false;
    bool m_filtered = false;
    bool m_foldTarget = false;
};

// Whether the plain text of a page (UTF-8 bytes) holds text, letter case
// ignored: the answer of StripHTML(page).contains(text), found without
// decoding the page when the text is plain ASCII.
bool pageHolds(const QByteArray& utf8Html, const QString& text);

}  // namespace help
