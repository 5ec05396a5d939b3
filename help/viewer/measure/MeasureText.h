#pragma once

// The text of a page as the line layout pays for it: its characters and
// combining marks, the runs without a place to break a line (no-break
// spaces, and the blanks of no-wrap text) with the changes of format,
// script and direction inside them, the lines never wrapped, and the
// pictures of a paragraph, each of which the view's reader pays for with
// all of the paragraph before it.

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
//
// Qt lays out a line by reading on to the end of the run it is in, and
// falls back to breaking the run anywhere only when it does not fit: so a
// run costs each line it fills its whole remaining length (the square of
// its length in all), and each change of format or script inside it (each
// a piece Qt looks up a font for) the run's length again. Outside a run a
// change costs the layout no more than its characters do, and a line break
// ends the run.
class TextWeigher {
public:
    explicit TextWeigher(PageMeasure& out) : m_out(out) {}

    void newParagraph();

    // Text in another format follows (an inline element, or the text after one).
    void change(qsizetype scale);
    // A picture in the line. The reader places each with a cursor that lays
    // out the paragraph so far once more; pictures join the run they stand in.
    void picture(qsizetype scale);
    // A line break within the paragraph (<br>): one character, a run ended.
    void lineBreak(qsizetype scale);

    // Returns the line ends in it, each of which may start a paragraph.
    qsizetype text(QStringView text, qsizetype scale, bool lineEndsParagraph, Wrap wrap = Wrap::Normal);

private:
    // Combining marks stacked on one letter cost the layout by their square,
    // and each one about as much as two letters.
    void marks(QChar c, qsizetype scale);
    // A character that joins the run, and one a line may break at.
    void extendRun(qsizetype scale);
    void endRun();
    // A new piece of the paragraph for Qt's itemizer.
    void newPiece(qsizetype scale);

    PageMeasure& m_out;
    qsizetype m_run = 0;
    qsizetype m_runPieces = 0;  // changes of format, script or direction inside the run
    qsizetype m_marks = 0;
    char16_t m_highSurrogate = 0;
    qsizetype m_paragraphCharacters = 0;
    qsizetype m_paragraphPieces = 0;
    int m_direction = 0;
    QChar::Script m_script = QChar::Script_Unknown;
};

}  // namespace help::measure
