#include "help/viewer/measure/MeasureStyle.h"

#include "help/viewer/measure/PageMeasure.h"

#include <QList>

#include <cmath>
#include <map>
#include <vector>

namespace help::measure {

namespace {

// The words of a value (a shorthand's parts), as the style reader splits them.
QList<QStringView> words(QStringView value)
{
    QList<QStringView> list;
    for (QStringView w : value.tokenize(u' ', Qt::SkipEmptyParts))
        for (QStringView part : w.tokenize(u'/', Qt::SkipEmptyParts))
            list << part.trimmed();
    return list;
}

}  // namespace

StyleSize styleSize(QStringView css)
{
    StyleSize size;
    qsizetype segment = 0;
    for (qsizetype i = 0; i <= css.size(); ++i) {
        const QChar c = i < css.size() ? css[i] : QChar(u';');
        if (c != u'{' && c != u'}' && c != u';')
            continue;
        if (c == u'{') {
            const QStringView prelude = css.mid(segment, i - segment);
            bool inWord = false;
            ++size.rules;
            for (QChar p : prelude) {
                const bool separator = p.isSpace() || p == u',' || p == u'>' || p == u'+' || p == u'~';
                if (p == u',')
                    ++size.rules;
                if (!separator && !inWord)
                    ++size.parts;
                inWord = !separator;
            }
        }
        segment = i + 1;
    }
    return size;
}

std::optional<double> pixels(QStringView value, double fontPx)
{
    value = value.trimmed();
    qsizetype end = value.size();
    while (end > 0 && (value[end - 1].isLetter() || value[end - 1] == u'%'))
        --end;
    bool ok = false;
    const double number = value.left(end).toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    const QStringView unit = value.mid(end);
    double scale = 1;
    if (unit.compare(u"pt", Qt::CaseInsensitive) == 0)
        scale = 4.0 / 3.0;
    else if (unit.compare(u"em", Qt::CaseInsensitive) == 0 || unit.compare(u"ex", Qt::CaseInsensitive) == 0)
        scale = fontPx * 1.25;
    else if (unit == u"%")
        scale = kMeasureWidth / 100.0;
    return std::abs(number) * scale;
}

Box inheritedBox(const QString& tag, const Box& parent)
{
    const Box& p = parent;
    Box b;
    b.fontPx = p.fontPx;
    b.lineFactor = p.lineFactor;
    b.linePx = p.linePx;
    b.letterSpacing = p.letterSpacing;
    b.wordSpacing = p.wordSpacing;
    static const std::map<QString, std::pair<double, double>> kinds{
        // tag: margins above and below, font size
        {"h1", {30, 32}}, {"h2", {28, 24}}, {"h3", {26, 20}},        {"h4", {24, 0}}, {"h5", {16, 0}},
        {"p", {24, 0}},   {"pre", {24, 0}}, {"blockquote", {24, 0}}, {"ul", {24, 0}}, {"ol", {24, 0}},
        {"dl", {16, 0}},  {"big", {0, 20}}, {"hr", {8, 0}},
    };
    const auto k = kinds.find(tag);
    if (k != kinds.end()) {
        b.vertical = k->second.first;
        b.fontPx = std::max(b.fontPx, k->second.second);
    }
    return b;
}

qsizetype applyDeclarations(QStringView css, Box& box, QString& why)
{
    qsizetype count = 0;
    double top = 0, bottom = 0, padTop = 0, padBottom = 0, border = 0;
    const auto check = [&](QStringView name, double px, double bound, const char* unit = "pixels") {
        if (px > bound && why.isEmpty())
            why = QStringLiteral("its style gives %1 a value past what the view lays out (%2 %3)")
                      .arg(name.left(40).toString())
                      .arg(bound)
                      .arg(QLatin1String(unit));
        return std::min(px, bound);
    };
    for (QStringView declaration : css.tokenize(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        ++count;
        const QString name = declaration.left(colon).trimmed().toString().toLower();
        const QStringView value = declaration.mid(colon + 1).trimmed();
        const QList<QStringView> parts = words(value);
        const auto lengthOf = [&](QStringView v) { return pixels(v, box.fontPx).value_or(0); };
        const auto each = [&](double* sum) {
            // A shorthand of one to four lengths: top, then bottom third, or top again.
            std::vector<double> v;
            for (QStringView w : parts)
                if (const auto px = pixels(w, box.fontPx))
                    v.push_back(check(name, *px, kMaxLength));
            if (sum && !v.empty())
                *sum = v[0] + (v.size() >= 3 ? v[2] : v[0]);
        };
        if (name == u"margin") {
            each(&top);
        } else if (name == u"padding") {
            each(&padTop);
        } else if (name == u"border-width" || name == u"border") {
            double both = 0;
            each(&both);
            border = std::max(border, both / 2);
        } else if (name == u"margin-top") {
            top = check(name, lengthOf(value), kMaxLength);
        } else if (name == u"margin-bottom") {
            bottom = check(name, lengthOf(value), kMaxLength);
        } else if (name == u"padding-top") {
            padTop = check(name, lengthOf(value), kMaxLength);
        } else if (name == u"padding-bottom") {
            padBottom = check(name, lengthOf(value), kMaxLength);
        } else if (name.startsWith(u"border-") || name.startsWith(u"margin-") || name.startsWith(u"padding-") ||
                   name == u"text-indent") {
            each(nullptr);
            if (name == u"border-top" || name == u"border-bottom" || name == u"border-top-width" ||
                name == u"border-bottom-width")
                for (QStringView w : parts)
                    border = std::max(border, pixels(w, box.fontPx).value_or(0));
        } else if (name == u"letter-spacing") {
            box.letterSpacing = check(name, lengthOf(value), kMaxLength);
        } else if (name == u"word-spacing") {
            box.wordSpacing = check(name, lengthOf(value), kMaxLength);
        } else if (name == u"font-size" || name == u"font") {
            for (QStringView w : name == u"font" ? parts : QList<QStringView>{value}) {
                if (w.isEmpty() || !(w[0].isDigit() || w[0] == u'.' || w[0] == u'-' || w[0] == u'+'))
                    continue;
                box.fontPx = check(name, lengthOf(w), kMaxFontSize);
                break;  // a font's size comes first, its line height after a slash
            }
            if (name == u"font-size" && value.endsWith(u"large", Qt::CaseInsensitive))
                box.fontPx = std::max(box.fontPx, 32.0);
        } else if (name == u"line-height") {
            bool number = false;
            const double factor = value.toDouble(&number);
            if (number) {
                box.lineFactor = check(name, std::abs(factor), kMaxLineFactor, "times the font");
            } else if (value.endsWith(u'%')) {
                bool ok = false;
                const double percent = value.chopped(1).trimmed().toDouble(&ok);
                if (ok)
                    box.lineFactor = check(name, std::abs(percent) / 100, kMaxLineFactor, "times the font");
            } else {
                box.linePx = check(name, lengthOf(value), kMaxLength);
            }
        } else if (name == u"-qt-block-indent" || name == u"-qt-list-indent") {
            bool ok = false;
            const double steps = value.toDouble(&ok);
            if (ok)
                check(name, std::abs(steps), kMaxIndentSteps, "steps");
        } else if (name.startsWith(u"background")) {
            box.backgroundPicture = box.backgroundPicture || value.contains(u"url(", Qt::CaseInsensitive);
        } else if (name == u"float") {
            box.floats =
                value.compare(u"left", Qt::CaseInsensitive) == 0 || value.compare(u"right", Qt::CaseInsensitive) == 0;
        }
    }
    box.vertical += top + bottom + padTop + padBottom;
    box.cellVertical += padTop + padBottom + 2 * border;
    box.border = std::max(box.border, border);
    return count;
}

qsizetype sheetDeclarations(QStringView css, SheetLengths& sheet, QString& why)
{
    qsizetype count = 0;
    qsizetype open = css.indexOf(u'{');
    while (open >= 0) {
        const qsizetype close = css.indexOf(u'}', open + 1);
        Box box;
        box.fontPx = 0;
        box.lineFactor = 0;
        box.cellSpacing = 0;
        count += applyDeclarations(css.mid(open + 1, (close < 0 ? css.size() : close) - open - 1), box, why);
        sheet.vertical = std::max(sheet.vertical, box.vertical);
        sheet.fontPx = std::max(sheet.fontPx, box.fontPx);
        sheet.lineFactor = std::max(sheet.lineFactor, box.lineFactor);
        sheet.linePx = std::max(sheet.linePx, box.linePx);
        sheet.spacing = std::max({sheet.spacing, box.letterSpacing, box.wordSpacing});
        sheet.cellVertical = std::max(sheet.cellVertical, box.cellVertical);
        sheet.backgroundPicture = sheet.backgroundPicture || box.backgroundPicture;
        if (close < 0)
            break;
        open = css.indexOf(u'{', close + 1);
    }
    return count;
}

}  // namespace help::measure
