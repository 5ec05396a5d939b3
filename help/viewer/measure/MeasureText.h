#pragma once

// The text of a page as the line layout pays for it: its characters and
// combining marks, the runs without a place to break a line (no-break
// spaces, and the blanks of no-wrap text), the lines never wrapped, and the
// changes of format, script and direction within one paragraph.

#include "help/viewer/measure/PageMeasure.h"

#include <QChar>
#include <QString>
#include <QStringView>

namespace help::measure {

// How the lines of a piece of text may break. Qt's reader turns every blank
// of no-wrap text into a no-break space, so within a paragraph that may
// wrap it is one run; a paragraph that is no-wrap or preformatted as a whole
// is never wrapped, and costs by the length of its lines instead.
enum class Wrap { Normal, NoWrap, OneLine };

// Whether a style attribute or sheet makes text no-wrap or preformatted;
// any mention of no-wrap is taken for one.
bool keepsLinesWhole(const QString& style);

// The text of one paragraph after another, weighed for the line layout.
class TextWeigher {
public:
    explicit TextWeigher(PageMeasure& out) : m_out(out) {}

    void newParagraph();

    // A change of format or an inline object.
    void change(qsizetype scale, qsizetype count = 1);

    // Returns the line ends in it, each of which may start a paragraph.
    qsizetype text(QStringView text, qsizetype scale, bool lineEndsParagraph, Wrap wrap = Wrap::Normal);

private:
    // Combining marks stacked on one letter cost the layout by their square,
    // and each one about as much as two letters.
    void marks(QChar c, qsizetype scale);

    PageMeasure& m_out;
    qsizetype m_run = 0;
    qsizetype m_line = 0;
    qsizetype m_marks = 0;
    char16_t m_highSurrogate = 0;
    qsizetype m_runs = 0;
    int m_direction = 0;
    QChar::Script m_script = QChar::Script_Unknown;
};

}  // namespace help::measure
