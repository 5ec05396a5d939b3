#pragma once

// The quick road of the help view: whether a page is provably cheap to lay
// out, from a look at its text alone, so that it is shown at once; any page
// it can't prove cheap is laid out first by Qt itself in a process the view
// can stop (PageLayoutCheck.h), and refused only when that check runs past
// its limits. The look reads the page as the view's reader reads it (see
// help/engine/HtmlTokens.h), its elements nested as that reader nests them,
// and weighs it by what Qt's layout pays for: the nesting depth, tables
// nested in tables, every element, table cell and line, a list's items, the
// runs of text without a place to break a line, the pictures of a
// paragraph, the distinct anchor names and font families, the combining
// marks on one letter, the text laid out, the style rules matched against
// every element, and the height the layout adds up. Qt's cost is often a
// product of two counts (floats x lines, declarations x elements, siblings
// x selectors, attribute length x text pieces), which no bound on each count
// alone catches: so the look adds up every count and product as a share of
// what costs Qt about a second (quickCost), and proves a page cheap only
// when all of it is a small share of that second (kQuickBudget), and each
// count on its own well within its bound.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <span>

namespace help {

// Each bound sits where Qt's own reading and layout of the worst page of its
// shape, at the view's width, take about a second of CPU (the figures below,
// the least of several runs offscreen). Past one, a page is not proved
// cheap; below all of them, its counts and their products together must
// still be within kQuickBudget of that second.

// Elements open inside one another, closed or not, as the view nests them:
// Qt resolves each against all its ancestors (8,000 spans: 0.59 s).
constexpr int kMaxPageNesting = 10000;
// Tables open inside one another: each level lays out all inside it again
// (16 empty tables: 0.6 s, doubling with each level).
constexpr int kMaxTableNesting = 16;
// Elements and text pieces of a page, or lines of a text file; a table cell
// (each place of its grid) weighs as two more; inside a table that is itself
// in a table everything weighs twice as much, and twice again for each level
// (102,000 of list items in lists of 50: 0.93 s; 120,000 paragraphs: 0.87 s;
// 20,000 cells of a table 100 wide: 0.57 s; a page of 138,000 in tables six
// deep, as generated references are written: 0.45 s).
constexpr qsizetype kMaxPageWeight = 100000;
// Characters laid out, weighed as the elements are (1,000,000 in words of
// alternating writing direction: 0.99 s; in plain words: 0.21 s).
constexpr qsizetype kMaxPageCharacters = 1000000;
// The runs of text without a place to break a line, and the changes of
// format, script or direction inside them (see MeasureText.h): no-break
// spaces and the like join a run, and so do the blanks of no-wrap text
// inside a paragraph that wraps. Qt reads a run to its end for every line it
// fills, so each costs by its length squared; this is their sum on a page
// (24 runs of 20,000 in one paragraph: 0.88 s, 26: 1.1 s; in a table cell
// about a tenth more; one run of 100,000: 0.3 s).
constexpr qsizetype kMaxRunWork = 10000000000;
// Pictures placed in a paragraph: the reader lays out the paragraph so far
// once more for each, so each costs by the characters and pieces before it
// (4,000 pictures in one paragraph, or 400 after 100,000 characters, or 400
// after 50 words in bold each: 0.55-0.75 s).
constexpr qsizetype kMaxPictureWork = 50000000;
// Combining marks on one letter: Qt places each against all before it, so
// 10,000 on one letter take half a second; at this bound they cost about
// what two letters each do, and are counted so among the characters.
constexpr qsizetype kMaxClusterMarks = 32;
// Distinct anchor names (id, or a name on <a>) and font families of a page:
// Qt's format store finds all of them under one hash, so each new one is
// compared with every one before it (6,000 font families: 0.8 s; 8,000 ids:
// 0.96 s).
constexpr qsizetype kMaxDistinctNames = 6000;
// Items of one list, which Qt numbers by searching the list for each;
// lists of n items cost as much as one list of sqrt(sum n^2) (6,000: 0.89 s).
constexpr qsizetype kMaxListItems = 6000;
// Rows or columns one table cell spans.
constexpr int kMaxCellSpan = 1000;
// Style rules matched against each element and its ancestors (300 rules of
// three parts on 8,000 paragraphs: 0.55 s, 300,000,000 of this count at about 1 s).
constexpr qsizetype kMaxStyleWork = 300000000;

// Any one length a page gives, in pixels (margins, paddings, widths and
// heights, borders, cell padding and spacing, indents, letter and word
// spacing, pixel line heights); negative ones as their size.
constexpr double kMaxLength = 100000;
// One font size, in pixels (a point is 4/3 of one).
constexpr double kMaxFontSize = 1000;
// A line height given as a factor of the font (2 or 200%).
constexpr double kMaxLineFactor = 20;
// Indent steps of -qt-block-indent and -qt-list-indent (40 pixels each).
constexpr int kMaxIndentSteps = 100;
// The page's height as the layout adds it up, in pixels: lines times their
// largest font, margins, paddings, declared heights, borders and cell
// spacing of table rows. Qt's layout loops for good past 2^31/256 (about
// 8.39 million); the estimate is taken at the view's usual width, and a
// window dragged to its narrowest still stays under that value.
constexpr qint64 kMaxPageHeight = 2000000;
// The width the height is estimated at: the view's in the window's usual size.
constexpr int kMeasureWidth = 440;
// Pictures and tables floating left or right: the layout places each against
// all before it (6,600 in paragraphs of their own: 1.0 s, 10,000: 2.1 s).
constexpr qsizetype kMaxFloats = 6000;
// Elements with a background picture (a style's url() or a background
// attribute): Qt converts and compares the picture for each (3,000
// paragraphs given one by a sheet: 0.8 s; 4,000: 1.4 s).
constexpr qsizetype kMaxBackgroundPictures = 3000;
// Characters of one attribute value (a 15 MB title took 1.3 s and 133 MB).
constexpr qsizetype kMaxAttributeValue = 65536;
// Characters of all attribute values of a page.
constexpr qsizetype kMaxAttributeCharacters = 1000000;
// Style declarations on one element, and in all style attributes and sheets
// of a page (10,000 on one element take the reader 0.4 s).
constexpr qsizetype kMaxElementDeclarations = 256;
constexpr qsizetype kMaxPageDeclarations = 10000;

// The share of a second of Qt's CPU that all the counts of a page, each
// weighed against what costs Qt a second, may add up to on the quick road:
// the layout at the view's narrowest width costs some three times what it
// does at kMeasureWidth, and a window system's fonts more than offscreen.
constexpr double kQuickBudget = 0.4;
// What costs Qt's reader and layout about a second in the products of two
// counts (offscreen; the crafted pages of each shape are in the tests of
// the checked road):
// floating tables or pictures x characters after them (5,000 floats before
// 900,000 characters: over a minute);
constexpr double kFloatCharacterSecond = 5e7;
// style declarations a sheet gives x the elements they may match (9,750 on
// each of 20,000 paragraphs: 18 s);
constexpr double kMatchedDeclarationSecond = 1e7;
// selectors asking for a sibling x the elements of the widest parent,
// squared (20 on 30,000 sibling paragraphs: 5.9 s);
constexpr double kSiblingSecond = 3e9;
// the longest attribute value x the pieces of text and elements (15 links
// of 65,000 characters holding 3,000 pieces each: 5.5 s);
constexpr double kAttributePieceSecond = 5e8;
// characters of class attributes x selectors (15 class attributes of 65,000
// characters under 2,000 class rules: 3.2 s);
constexpr double kClassSelectorSecond = 6e8;
// characters of scripts broken into words by a dictionary (Thai, Lao,
// Khmer, Myanmar: 110,000 Thai words, 4.1 s).
constexpr double kDictionaryCharacterSecond = 150000;
// elements nested in one another, squared (9,990 blockquotes: 2.5 s in the
// program on a window system);
constexpr double kNestingSecond = 6000;
// Pixels of pictures decoded and converted for drawing (about 50 ms a million).
constexpr double kPixelSecond = 2e7;

// What Qt's reader supports (QTextHtmlParser, QCss, Qt 6.4), each once, and
// how the measure weighs it: every tag, attribute and style property is
// either weighed or costs the layout nothing worth a bound, and says why.
// The measure reads each tag's kind and display from this list, and the page
// generator that checks the bounds against Qt builds its pages from it
// (sample: a piece of page, %1 standing for a value).
struct Supported {
    enum class Kind { Tag, Attribute, Property };
    enum class Weight {
        Free,          // costs nothing the layout pays for (why says so)
        Element,       // an element: the nesting, weight and style matching bounds
        Block,         // a paragraph of its own: weight, margins, the height
        Text,          // characters: the text, unbroken run and height bounds
        List,          // list items: the items bound
        Table,         // grid, nesting and span bounds, rows in the height
        Picture,       // kMaxPictureWork, a frame when floating, its height; behind: kMaxBackgroundPictures
        Length,        // one length: kMaxLength, and the height where vertical
        FontSize,      // kMaxFontSize, and the height through lines
        LineHeight,    // kMaxLength in pixels, kMaxLineFactor as a factor
        Indent,        // kMaxIndentSteps
        Float,         // kMaxFloats
        Span,          // kMaxCellSpan
        Declarations,  // kMaxElementDeclarations, kMaxPageDeclarations, style work
        Value,         // kMaxAttributeValue and kMaxAttributeCharacters (names: kMaxDistinctNames)
        Refused,       // the page is refused (the view's own properties)
    };
    // Tags: what sets the element apart when the reader nests it and when
    // the view builds the document from it (Unknown for attributes and
    // properties, and for a name the reader does not know: an inline
    // element of no kind).
    enum class ElementKind {
        Unknown,
        Other,
        Body,
        P,
        Li,
        Ul,
        Ol,
        Dl,
        Dt,
        Dd,
        Table,
        Tr,
        Td,
        Th,
        Section,  // thead, tbody, tfoot
        Caption,
        Img,
        Hr,
        Br,
        Meta,
        Head,
        Style,
        Pre,
    };
    enum class Display { Block, Inline, Table, None };
    Kind kind;
    const char* name;
    const char* elements;  // attributes: the elements Qt reads it on
    Weight weight;
    const char* sample;  // a piece of page using it; %1 its value
    double bound;        // Length, FontSize, LineHeight, Indent: the largest value shown
    const char* why;
    ElementKind element = ElementKind::Unknown;  // tags only
    Display display = Display::Inline;           // tags only
};

std::span<const Supported> supportedHtml();

struct PageMeasure {
    int depth = 0;       // deepest nesting reached (the measure stops past a bound)
    int tableDepth = 0;  // deepest table nesting reached
    qsizetype weight = 0;
    // What the view would build, at most: frames (tables and floating
    // pictures) and how deep they nest, tables, lists and paragraphs.
    qsizetype frames = 0;
    int frameDepth = 0;
    qsizetype tables = 0;
    qsizetype lists = 0;
    qsizetype blocks = 0;
    qsizetype characters = 0;
    qsizetype clusterMarks = 0;   // the most combining marks on one letter
    qsizetype runWork = 0;        // the runs without a place to break a line, squared
    qsizetype pictureWork = 0;    // what placing the pictures costs the reader
    qsizetype distinctNames = 0;  // anchor names and font families
    qsizetype listItemsSquared = 0;
    qsizetype styleWork = 0;
    qint64 height = 0;  // the page's height as the layout adds it up, in pixels
    qsizetype floats = 0;
    qsizetype attributeCharacters = 0;
    qsizetype declarations = 0;
    qsizetype backgroundPictures = 0;
    qsizetype undeclaredPictures = 0;  // shown pictures without a declared height
    double undeclaredWidth = 0;        // the widest declared width of those: Qt scales their height to it
    double sheetFontPx = 0;            // the largest px or pt font its style sheets give
    qsizetype dictionaryCharacters = 0;
    qsizetype matchedDeclarations = 0;  // sheet declarations that may match each element, added up
    qsizetype selectors = 0;            // of its style sheets
    qsizetype siblingSelectors = 0;
    qsizetype widestParent = 0;      // the most children of one element
    qsizetype longestAttribute = 0;  // characters of the longest attribute value
    qsizetype classCharacters = 0;   // of all class attributes
    // The style sheets it links to (<link href>), which the view fetches
    // and measures with it before it shows it; and whether it imports any.
    QStringList linkedSheets;
    bool imports = false;
    // The pictures it places (<img src>, once for each place): the view
    // reads their sizes before it proves the page cheap, since a picture
    // without a declared height takes its own.
    QStringList pictures;
    // The narrowest width text of it is laid out in at kMeasureWidth: a run
    // without a place to break costs Qt a line for every few letters of it there.
    double narrowestLine = kMeasureWidth;
    double cost = 0;  // quickCost()
    // Empty when every count is within its bound; else the first it is past.
    QString notQuick;
};

// linkedCss: the sheets the page links to, as the view fetched them.
PageMeasure measurePage(QStringView html, QStringView linkedCss = {});
PageMeasure measureText(QStringView text);

// Why the quick road can't prove the page cheap (a count past its bound, an
// imported sheet, a height near Qt's end, or the counts and their products
// together past kQuickBudget); empty when it is proved cheap, and shown
// without a check.
QString whyNotCheap(const PageMeasure& m);
inline bool provedCheap(const PageMeasure& m) { return whyNotCheap(m).isEmpty(); }

// What the page's counts and their products add up to, each as a share of
// what costs Qt's reader and layout a second.
double quickCost(const PageMeasure& m);

}  // namespace help
