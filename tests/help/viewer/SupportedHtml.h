/*
 * One function hands out a read-only view of a constant table, in which each row ties a name to a
 * scrap of markup, the kind of layout work it causes and, where size matters, a limit. A caller
 * walks the rows, tells them apart by kind, name and elements, and puts a value no larger than
 * bound where the sample has %1. The tag rows also say how the element nests and displays, which
 * lets a page builder foresee the structure its markup will produce. Nothing here changes after
 * compilation, so there is no order of calls to respect.
 */
#pragma once

// What Qt's reader supports (QTextHtmlParser, QCss, Qt 6.4), each once: every
// tag, attribute and style property, with a piece of page using it (sample,
// %1 standing for a value) and the largest value of it a page shows (bound).
// The ordinary-page generator (OrdinaryPages.h) builds its pages from it, so
// that they use all of it.

#include <span>

namespace pagegen {

// One row of the table, an aggregate filled by position, so the order of its fields is part of the
// format of every row. Several fields are plain strings, and swapping two of those still compiles
// while giving rows a wrong meaning. New fields belong at the end with a default, as element and
// display are, so that the existing rows stay valid.
struct Supported {
    enum class Kind { Tag, Attribute, Property };
    // What Qt's layout pays for with it.
    enum class Weight {
        // Rows of this weight can still take a value: the size of a font tag has %1 in its sample
        // but a bound of 0, because the reader itself limits the result.
        Free,  // nothing (why says so)
        // Used by tags that change the format inside a line, such as b or span. They start no
        // paragraph, but each is still an element that has to be read and kept.
        Element,
        Block,  // a paragraph of its own
        // For what changes how text is split into runs, lines or paragraphs, whatever its kind:
        // the tags br and nobr, the attribute dir and the property white-space.
        Text,
        // For ul, ol and li. The choice of a marker, through type or list-style, is Free, since it
        // adds no item. The definition list tags are not here either: dl, dt and dd weigh as
        // Block.
        List,
        // Shared by the table, its sections, its rows and its cells. The caption is weighed as
        // Block instead, being a paragraph.
        Table,
        // Covers both a picture in the text and one painted behind an element, so a background
        // attribute or property weighs as img does.
        Picture,
        // A size in pixels, along or across the page. Its bound caps one value, not a sum: two
        // paragraphs with a margin at the bound are each within it.
        Length,
        // Kept apart from Length because its bound is lower: 1000 against 100000. A font size acts
        // on the glyphs and on the height of every line set in it, not on one gap or edge.
        FontSize,
        LineHeight,
        // Counted in steps, not pixels, so its values must not be mixed with those of Length. At
        // 40 pixels a step the bound of 100 steps comes to 4000 pixels. The property text-indent
        // is given in pixels and is therefore a Length.
        Indent,
        // A change of structure and not of size: a floating picture becomes a frame of its own,
        // where the same picture in the text is part of a line.
        Float,
        // A few characters of markup can claim many places in the grid, so the cost follows the
        // number written and not the length of the page.
        Span,
        // For the style tag and the style attribute, whose content is a list of properties. What
        // it costs depends on the property rows it draws from and, for the tag, on how many
        // elements the rules are tried against.
        Declarations,
        // The text of the value is what counts here, a name, an address or a colour, so these rows
        // have no numeric bound.
        Value,
        // Rows of this weight have an empty sample, so there is nothing to put on a page. They
        // stay in the table so that the property is accounted for; code that builds pages has to
        // pass over them.
        Refused,  // the view's own properties
    };
    // Tags: what sets the element apart when the reader nests it and when
    // the view builds the document from it (Unknown for attributes and
    // properties, and for a name the reader does not know: an inline
    // element of no kind).
    enum class ElementKind {
        // The default of the element field. Each tag row names another kind, so a tag found in the
        // table does not come back as Unknown.
        Unknown,
        // Too broad to tell how an element displays: b is inline, div is a block and script is
        // hidden, yet all three are Other. Read it together with display.
        Other,
        // Shared by body and qt, which the table treats as the same element under two names.
        Body,
        // The p tag alone. Headings, div and center are paragraphs too, but they are of kind
        // Other.
        P,
        Li,
        Ul,
        Ol,
        // The three definition list kinds are separate from Ul, Ol and Li, so code that looks for
        // list items has to name them if it wants them.
        Dl,
        Dt,
        Dd,
        Table,
        Tr,
        // Displays as a block, unlike the table and row around it, because it holds content of its
        // own. Td and Th differ in kind but agree in weight and display.
        Td,
        Th,
        Section,  // thead, tbody, tfoot
        Caption,
        // Inline in the table even though it may float. The float comes from an align or float row
        // used with it, so this kind alone does not tell whether a frame results.
        Img,
        Hr,
        // An element without content. It ends a line inside its paragraph, which is why it is
        // inline and weighs as Text, where hr is a block.
        Br,
        Meta,
        Head,
        // Separate from Other because its content is rules and not text. It is the one hidden tag
        // whose weight is not Free: its rules act on elements elsewhere in the page.
        Style,
        // Line ends inside it count. The sample, x and y with a newline between them, gives two
        // paragraphs from one element, so counting tags alone would fall short.
        Pre,
    };
    // How the element takes its place. Table is for the table, its sections and its rows; cells
    // and captions are Block. None means that the content is not shown, as for head, title and
    // script, though the element may still have an effect, as style does.
    enum class Display { Block, Inline, Table, None };
    // Part of what identifies a row, because names repeat across kinds: style and title are each a
    // tag and an attribute, and color is both an attribute and a property.
    Kind kind;
    // Not unique even within a kind: the attributes width and height each have two rows, told
    // apart by elements. The last two property rows have a description here that stands for a
    // group, so a search for one of those properties by its exact name finds no row.
    const char* name;
    // Empty for tags and properties. For attributes it is a list parted by commas, or the word
    // any; align has "any; img", so splitting at commas alone does not give clean element names.
    const char* elements;  // attributes: the elements Qt reads it on
    Weight weight;
    // Values go in without a unit: a property in pixels has px after its %1 already, and an
    // attribute takes the bare number. Some samples put %1 in an unquoted attribute, where a space
    // would end the value, and others inside quotes, which the value must not contain. Samples
    // without %1 are used as they stand. Some have %1 twice, and both places are meant to get a
    // value.
    const char* sample;  // a piece of page using it; %1 its value
    // Also set on Span rows, where it is a number of cells or rows. It is 0 on rows of the other
    // weights, and there 0 means that no numeric limit applies, not that the value must be zero.
    double bound;        // Length, FontSize, LineHeight, Indent: the largest value shown
    // A reason in words. A constant named inside the text is not tied to the code, so renaming the
    // constant leaves the text behind.
    const char* why;
    // Attribute and property rows leave this out and get Unknown.
    ElementKind element = ElementKind::Unknown;  // tags only
    // On attribute and property rows this is Inline by default and says nothing about them, so
    // check kind before reading it.
    Display display = Display::Inline;           // tags only
};

// Returns the same rows on each call, grouped as tags, then attributes, then properties. The span
// does not own them and gives no way to change them.
inline std::span<const Supported> supportedHtml()
{
    // The largest values pages give, in pixels (a point is 4/3 of one).
    constexpr double kMaxLength = 100000;
    // In points this is 1000 x 3 / 4 = 750.
    constexpr double kMaxFontSize = 1000;
    // An int placed in a double field. The braces of a row allow that because the value is a
    // constant that a double holds exactly; a variable would not compile there.
    constexpr int kMaxIndentSteps = 100;
    // Applies to colspan and rowspan separately. One cell with both at the bound would cover 1000
    // x 1000 = 1,000,000 places in the grid, so a page builder that combines them has to limit the
    // product itself.
    constexpr int kMaxCellSpan = 1000;
    constexpr int kMaxBackgroundPictures = 3000;
    using K = Supported::Kind;
    using W = Supported::Weight;
    using E = Supported::ElementKind;
    using D = Supported::Display;
    // Static, because the function returns a view of it, and constexpr, so it needs no setup at
    // run time. Samples with content close their outermost element and leave inner ones such as td
    // or li for the reader to close, so that one sample can follow another without nesting in it.
    static constexpr Supported kTable[] = {
        // Tags: the elements of QTextHtmlParser's table; any other name is an inline
        // element of no kind.
        {K::Tag, "a", "", W::Element, "<a href=\"x.htm\" name=\"n\">x</a> ", 0, "a change of format", E::Other,
         D::Inline},
        {K::Tag, "address", "", W::Element, "<address>x</address> ", 0, "italic: a change of format", E::Other,
         D::Inline},
        {K::Tag, "b", "", W::Element, "<b>x</b> ", 0, "bold: a change of format", E::Other, D::Inline},
        {K::Tag, "big", "", W::Element, "<big>x</big> ", 0, "a larger font, within Qt's own sizes", E::Other,
         D::Inline},
        {K::Tag, "blockquote", "", W::Block, "<blockquote>x</blockquote>", 0, "a paragraph with margins", E::Other,
         D::Block},
        {K::Tag, "body", "", W::Block, "<body>x</body>", 0, "a paragraph", E::Body, D::Block},
        {K::Tag, "br", "", W::Text, "x<br>", 0, "a line break: it ends a run; the height", E::Br, D::Inline},
        {K::Tag, "caption", "", W::Block, "<table><caption>x</caption><tr><td>y</table>", 0, "a paragraph", E::Caption,
         D::Block},
        {K::Tag, "center", "", W::Block, "<center>x</center>", 0, "a paragraph", E::Other, D::Block},
        {K::Tag, "cite", "", W::Element, "<cite>x</cite> ", 0, "a change of format", E::Other, D::Inline},
        {K::Tag, "code", "", W::Element, "<code>x</code> ", 0, "a change of format", E::Other, D::Inline},
        {K::Tag, "dd", "", W::Block, "<dl><dd>x</dl>", 0, "a paragraph", E::Dd, D::Block},
        {K::Tag, "dfn", "", W::Element, "<dfn>x</dfn> ", 0, "a change of format", E::Other, D::Inline},
        {K::Tag, "div", "", W::Block, "<div>x</div>", 0, "a paragraph", E::Other, D::Block},
        {K::Tag, "dl", "", W::Block, "<dl><dt>x</dl>", 0, "a paragraph with margins", E::Dl, D::Block},
        {K::Tag, "dt", "", W::Block, "<dl><dt>x</dl>", 0, "a paragraph", E::Dt, D::Block},
        {K::Tag, "em", "", W::Element, "<em>x</em> ", 0, "a change of format", E::Other, D::Inline},
        {K::Tag, "font", "", W::Element, "<font size=7 color=red face=serif>x</font> ", 0,
         "a change of format; its size is one of Qt's seven", E::Other, D::Inline},
        {K::Tag, "h1", "", W::Block, "<h1>x</h1>", 0, "a paragraph with margins, in Qt's largest size", E::Other,
         D::Block},
        {K::Tag, "h2", "", W::Block, "<h2>x</h2>", 0, "a paragraph with margins", E::Other, D::Block},
        {K::Tag, "h3", "", W::Block, "<h3>x</h3>", 0, "a paragraph with margins", E::Other, D::Block},
        {K::Tag, "h4", "", W::Block, "<h4>x</h4>", 0, "a paragraph with margins", E::Other, D::Block},
        {K::Tag, "h5", "", W::Block, "<h5>x</h5>", 0, "a paragraph with margins", E::Other, D::Block},
        {K::Tag, "h6", "", W::Block, "<h6>x</h6>", 0, "a paragraph", E::Other, D::Block},
        {K::Tag, "head", "", W::Free, "<head></head>", 0, "not shown: nothing is laid out", E::Head, D::None},
        {K::Tag, "hr", "", W::Block, "<hr>", 0, "a paragraph", E::Hr, D::Block},
        {K::Tag, "html", "", W::Element, "<html>x</html>", 0, "an element", E::Other, D::Inline},
        {K::Tag, "i", "", W::Element, "<i>x</i> ", 0, "a change of format", E::Other, D::Inline},
        {K::Tag, "img", "", W::Picture, "<img src=\"p.png\">", 0,
         "placed by the paragraph before it; floating, a frame", E::Img, D::Inline},
        {K::Tag, "kbd", "", W::Element, "<kbd>x</kbd> ", 0, "a change of format", E::Other, D::Inline},
        {K::Tag, "li", "", W::List, "<ul><li>x</ul>", 0, "a list item", E::Li, D::Block},
        {K::Tag, "link", "", W::Free, "<link rel=x>", 0, "not shown; its sheet draws on the view's budget", E::Other,
         D::None},
        {K::Tag, "meta", "", W::Free, "<meta name=x content=y>", 0, "not shown", E::Meta, D::None},
        {K::Tag, "nobr", "", W::Text, "<nobr>x y</nobr> ", 0, "its text is one unbroken run", E::Other, D::Inline},
        {K::Tag, "ol", "", W::List, "<ol><li>x</ol>", 0, "a list", E::Ol, D::Block},
        {K::Tag, "p", "", W::Block, "<p>x</p>", 0, "a paragraph with margins", E::P, D::Block},
        {K::Tag, "pre", "", W::Block, "<pre>x\ny</pre>", 0, "each line a paragraph", E::Pre, D::Block},
        {K::Tag, "qt", "", W::Block, "<qt>x</qt>", 0, "the body", E::Body, D::Block},
        {K::Tag, "s", "", W::Element, "<s>x</s> ", 0, "a change of format", E::Other, D::Inline},
        {K::Tag, "samp", "", W::Element, "<samp>x</samp> ", 0, "a change of format", E::Other, D::Inline},
        {K::Tag, "script", "", W::Free, "<script>x</script>", 0, "not shown, never run", E::Other, D::None},
        {K::Tag, "small", "", W::Element, "<small>x</small> ", 0, "a change of format", E::Other, D::Inline},
        {K::Tag, "span", "", W::Element, "<span>x</span> ", 0, "a change of format", E::Other, D::Inline},
        {K::Tag, "strong", "", W::Element, "<strong>x</strong> ", 0, "a change of format", E::Other, D::Inline},
        {K::Tag, "style", "", W::Declarations, "<style>p { color: red }</style>", 0, "rules matched on every element",
         E::Style, D::None},
        {K::Tag, "sub", "", W::Element, "<sub>x</sub> ", 0, "a change of format", E::Other, D::Inline},
        {K::Tag, "sup", "", W::Element, "<sup>x</sup> ", 0, "a change of format", E::Other, D::Inline},
        {K::Tag, "table", "", W::Table, "<table><tr><td>x</table>", 0, "a frame", E::Table, D::Table},
        {K::Tag, "tbody", "", W::Table, "<table><tbody><tr><td>x</tbody></table>", 0, "its rows", E::Section, D::Table},
        {K::Tag, "td", "", W::Table, "<table><tr><td>x<td>y</table>", 0, "a cell", E::Td, D::Block},
        {K::Tag, "tfoot", "", W::Table, "<table><tfoot><tr><td>x</tfoot></table>", 0, "its rows", E::Section, D::Table},
        {K::Tag, "th", "", W::Table, "<table><tr><th>x<th>y</table>", 0, "a cell", E::Th, D::Block},
        {K::Tag, "thead", "", W::Table, "<table><thead><tr><td>x</thead></table>", 0, "its rows", E::Section, D::Table},
        {K::Tag, "title", "", W::Free, "<title>x</title>", 0, "not shown", E::Other, D::None},
        {K::Tag, "tr", "", W::Table, "<table><tr><td>x</tr><tr><td>y</table>", 0, "a row", E::Tr, D::Table},
        {K::Tag, "tt", "", W::Element, "<tt>x</tt> ", 0, "a change of format", E::Other, D::Inline},
        {K::Tag, "u", "", W::Element, "<u>x</u> ", 0, "a change of format", E::Other, D::Inline},
        {K::Tag, "ul", "", W::List, "<ul><li>x</ul>", 0, "a list", E::Ul, D::Block},
        {K::Tag, "var", "", W::Element, "<var>x</var> ", 0, "a change of format", E::Other, D::Inline},

        // Attributes, on the elements Qt reads them on; every value is also weighed by its length.
        {K::Attribute, "align", "any; img", W::Float, "<p><img align=left width=1 height=1>x</p>", 0,
         "an alignment costs nothing; left or right on a picture floats it"},
        {K::Attribute, "alt", "img", W::Value, "<img alt=\"%1\">", 0, "kept, not laid out"},
        {K::Attribute, "background", "body, table, tr, td, th", W::Picture,
         "<table background=\"p.png\"><tr><td>x</table>", 0, "a picture behind: kMaxBackgroundPictures"},
        {K::Attribute, "bgcolor", "body, table, tr, td, th", W::Value, "<table bgcolor=red><tr><td>x</table>", 0,
         "a colour"},
        {K::Attribute, "border", "table", W::Length, "<table border=%1><tr><td>x</table>", kMaxLength,
         "around the table and each row"},
        {K::Attribute, "bordercolor", "table", W::Value, "<table bordercolor=red><tr><td>x</table>", 0, "a colour"},
        {K::Attribute, "cellpadding", "table", W::Length, "<table cellpadding=%1><tr><td>x</table>", kMaxLength,
         "above and below each row"},
        {K::Attribute, "cellspacing", "table", W::Length, "<table cellspacing=%1><tr><td>x</table>", kMaxLength,
         "between rows"},
        {K::Attribute, "class", "any", W::Value, "<p class=\"%1\">x</p>", 0, "matched by the style rules"},
        {K::Attribute, "color", "font", W::Value, "<font color=red>x</font>", 0, "a colour"},
        {K::Attribute, "colspan", "td, th", W::Span, "<table><tr><td colspan=%1>x</table>", kMaxCellSpan,
         "cells of the grid"},
        {K::Attribute, "content", "meta", W::Value, "<meta content=\"%1\">", 0, "only the Qt 3 marker changes reading"},
        {K::Attribute, "dir", "any", W::Text, "<p dir=rtl>x</p>", 0, "a writing direction: the changes in a paragraph"},
        {K::Attribute, "face", "font", W::Value, "<font face=\"%1\">x</font>", 0,
         "a font family name; distinct ones are counted"},
        {K::Attribute, "height", "img", W::Length, "<p><img width=1 height=%1></p>", kMaxLength, "its line's height"},
        {K::Attribute, "height", "table", W::Length, "<table height=%1><tr><td>x</table>", kMaxLength,
         "the table's least height; a percentage of nothing"},
        {K::Attribute, "href", "a, link", W::Value, "<a href=\"%1\">x</a>", 0, "followed only by the window's router"},
        {K::Attribute, "id", "any", W::Value, "<p id=\"%1\">x</p>", 0, "an anchor name; distinct ones are counted"},
        {K::Attribute, "name", "a, meta", W::Value, "<a name=\"%1\">x</a>", 0,
         "an anchor name; distinct ones are counted"},
        {K::Attribute, "rowspan", "td, th", W::Span, "<table><tr><td rowspan=%1>x</table>", kMaxCellSpan,
         "rows of the grid"},
        {K::Attribute, "size", "font", W::Free, "<font size=%1>x</font>", 0, "Qt keeps it to its seven sizes"},
        {K::Attribute, "source", "img", W::Value, "<img source=\"%1\">", 0, "as src"},
        {K::Attribute, "src", "img", W::Value, "<img src=\"%1\">", 0, "read through the view's budget"},
        {K::Attribute, "style", "any", W::Declarations, "<p style=\"%1\">x</p>", 0, "its declarations"},
        {K::Attribute, "title", "any", W::Value, "<p title=\"%1\">x</p>", 0, "a tool tip"},
        {K::Attribute, "type", "ol, ul, link", W::Free, "<ol type=a><li>x</ol>", 0, "a list style"},
        {K::Attribute, "valign", "any", W::Free, "<table><tr><td valign=top>x</table>", 0, "an alignment"},
        {K::Attribute, "width", "img", W::Length, "<p><img width=%1 height=1></p>", kMaxLength, "a width"},
        {K::Attribute, "width", "table, td, th, hr", W::Length, "<table width=%1><tr><td>x</table>", kMaxLength,
         "a width"},

        // Style properties the reader applies (applyCssDeclarations and the value extractor's box, font,
        // border and background), then those of Qt's style sheets it never applies to a page.
        {K::Property, "-qt-block-indent", "", W::Indent, "<p style=\"-qt-block-indent:%1\">x</p>", kMaxIndentSteps,
         "40 pixels a step"},
        {K::Property, "-qt-fg-texture-cachekey", "", W::Free, "<p style=\"-qt-fg-texture-cachekey:%1\">x</p>", 0,
         "looks for a texture in a document the view never gives it"},
        {K::Property, "-qt-line-height-type", "", W::LineHeight,
         "<p style=\"-qt-line-height-type:fixed;line-height:%1px\">x</p>", kMaxLength, "how line-height is read"},
        {K::Property, "-qt-list-indent", "", W::Indent, "<ul style=\"-qt-list-indent:%1\"><li>x</ul>", kMaxIndentSteps,
         "40 pixels a step"},
        {K::Property, "-qt-list-number-prefix", "", W::Value, "<ol style=\"-qt-list-number-prefix:'%1'\"><li>x</ol>", 0,
         "text before each number"},
        {K::Property, "-qt-list-number-suffix", "", W::Value, "<ol style=\"-qt-list-number-suffix:'%1'\"><li>x</ol>", 0,
         "text after each number"},
        {K::Property, "-qt-paragraph-type", "", W::Refused, "", 0,
         "skips content in ways the generator does not follow"},
        {K::Property, "-qt-table-type", "", W::Refused, "", 0, "makes a table a plain frame"},
        {K::Property, "-qt-user-state", "", W::Free, "<p style=\"-qt-user-state:%1\">x</p>", 0, "a number kept"},
        {K::Property, "background", "", W::Picture, "<p style=\"background:red url(p.png)\">x</p>", 0,
         "a colour, or a picture behind: kMaxBackgroundPictures"},
        {K::Property, "background-color", "", W::Value, "<p style=\"background-color:red\">x</p>", 0, "a colour"},
        {K::Property, "background-image", "", W::Picture, "<p style=\"background-image:url(p.png)\">x</p>", 0,
         "a picture behind: kMaxBackgroundPictures"},
        {K::Property, "border", "", W::Length, "<table><tr><td style=\"border:%1px solid\">x</table>", kMaxLength,
         "a cell's border"},
        {K::Property, "border-bottom", "", W::Length, "<table><tr><td style=\"border-bottom:%1px solid\">x</table>",
         kMaxLength, "a cell's border"},
        {K::Property, "border-bottom-width", "", W::Length,
         "<table><tr><td style=\"border-bottom-width:%1px\">x</table>", kMaxLength, "a cell's border"},
        {K::Property, "border-collapse", "", W::Free, "<table style=\"border-collapse:collapse\"><tr><td>x</table>", 0,
         "a drawing choice"},
        {K::Property, "border-color", "", W::Free, "<table style=\"border-color:red\"><tr><td>x</table>", 0,
         "a colour"},
        {K::Property, "border-left", "", W::Length, "<table><tr><td style=\"border-left:%1px solid\">x</table>",
         kMaxLength, "a cell's border"},
        {K::Property, "border-left-width", "", W::Length, "<table><tr><td style=\"border-left-width:%1px\">x</table>",
         kMaxLength, "a cell's border"},
        {K::Property, "border-right", "", W::Length, "<table><tr><td style=\"border-right:%1px solid\">x</table>",
         kMaxLength, "a cell's border"},
        {K::Property, "border-right-width", "", W::Length, "<table><tr><td style=\"border-right-width:%1px\">x</table>",
         kMaxLength, "a cell's border"},
        {K::Property, "border-style", "", W::Free, "<table style=\"border-style:dotted\"><tr><td>x</table>", 0,
         "a drawing choice"},
        {K::Property, "border-top", "", W::Length, "<table><tr><td style=\"border-top:%1px solid\">x</table>",
         kMaxLength, "a cell's border"},
        {K::Property, "border-top-width", "", W::Length, "<table><tr><td style=\"border-top-width:%1px\">x</table>",
         kMaxLength, "a cell's border"},
        {K::Property, "border-width", "", W::Length, "<table style=\"border-width:%1px\"><tr><td>x</table>", kMaxLength,
         "around the table and each row"},
        {K::Property, "color", "", W::Value, "<p style=\"color:red\">x</p>", 0, "a colour"},
        {K::Property, "float", "", W::Float, "<p><img style=\"float:left\" width=1 height=1>x</p>", 0,
         "a picture or table floating is a frame"},
        {K::Property, "font", "", W::FontSize, "<p style=\"font:bold %1px serif\">x y</p>", kMaxFontSize, "its size"},
        {K::Property, "font-family", "", W::Value, "<p style=\"font-family:serif\">x</p>", 0,
         "a family name; distinct ones are counted"},
        {K::Property, "font-kerning", "", W::Free, "<p style=\"font-kerning:none\">x</p>", 0, "a shaping choice"},
        {K::Property, "font-size", "", W::FontSize, "<p style=\"font-size:%1px\">x y</p>", kMaxFontSize,
         "lines as tall as it"},
        {K::Property, "font-style", "", W::Free, "<p style=\"font-style:italic\">x</p>", 0, "a font choice"},
        {K::Property, "font-variant", "", W::Free, "<p style=\"font-variant:small-caps\">x</p>", 0, "a font choice"},
        {K::Property, "font-weight", "", W::Free, "<p style=\"font-weight:bold\">x</p>", 0, "a font choice"},
        {K::Property, "letter-spacing", "", W::Length, "<p style=\"letter-spacing:%1px\">xy</p>", kMaxLength,
         "widens the line"},
        {K::Property, "line-height", "", W::LineHeight, "<p style=\"line-height:%1px\">x</p>", kMaxLength,
         "each line's height"},
        {K::Property, "list-style", "", W::Free, "<ul style=\"list-style:square\"><li>x</ul>", 0, "a list style"},
        {K::Property, "list-style-type", "", W::Free, "<ul style=\"list-style-type:square\"><li>x</ul>", 0,
         "a list style"},
        {K::Property, "margin", "", W::Length, "<p style=\"margin:%1px\">x</p>", kMaxLength, "above and below"},
        {K::Property, "margin-bottom", "", W::Length, "<p style=\"margin-bottom:%1px\">x</p>", kMaxLength, "below"},
        {K::Property, "margin-left", "", W::Length, "<p style=\"margin-left:%1px\">x</p>", kMaxLength, "a width"},
        {K::Property, "margin-right", "", W::Length, "<p style=\"margin-right:%1px\">x</p>", kMaxLength, "a width"},
        {K::Property, "margin-top", "", W::Length, "<p style=\"margin-top:%1px\">x</p>", kMaxLength, "above"},
        {K::Property, "padding", "", W::Length, "<table><tr><td style=\"padding:%1px\">x</table>", kMaxLength,
         "above and below"},
        {K::Property, "padding-bottom", "", W::Length, "<table><tr><td style=\"padding-bottom:%1px\">x</table>",
         kMaxLength, "below"},
        {K::Property, "padding-left", "", W::Length, "<table><tr><td style=\"padding-left:%1px\">x</table>", kMaxLength,
         "a width"},
        {K::Property, "padding-right", "", W::Length, "<table><tr><td style=\"padding-right:%1px\">x</table>",
         kMaxLength, "a width"},
        {K::Property, "padding-top", "", W::Length, "<table><tr><td style=\"padding-top:%1px\">x</table>", kMaxLength,
         "above"},
        {K::Property, "page-break-after", "", W::Free, "<p style=\"page-break-after:always\">x</p>", 0,
         "for printing only"},
        {K::Property, "page-break-before", "", W::Free, "<p style=\"page-break-before:always\">x</p>", 0,
         "for printing only"},
        {K::Property, "text-align", "", W::Free, "<p style=\"text-align:center\">x</p>", 0, "an alignment"},
        {K::Property, "text-decoration", "", W::Free, "<p style=\"text-decoration:underline\">x</p>", 0,
         "a drawing choice"},
        {K::Property, "text-decoration-color", "", W::Free, "<p style=\"text-decoration-color:red\">x</p>", 0,
         "a colour"},
        {K::Property, "text-indent", "", W::Length, "<p style=\"text-indent:%1px\">x</p>", kMaxLength,
         "the first line's indent"},
        {K::Property, "text-transform", "", W::Free, "<p style=\"text-transform:uppercase\">x</p>", 0,
         "a change of case"},
        {K::Property, "text-underline-style", "", W::Free, "<p style=\"text-underline-style:wave\">x</p>", 0,
         "a drawing choice"},
        {K::Property, "vertical-align", "", W::Free, "<p style=\"vertical-align:super\">x</p>", 0, "an alignment"},
        {K::Property, "white-space", "", W::Text, "<p style=\"white-space:nowrap\">x y</p>", 0,
         "pre makes lines paragraphs; inline nowrap joins a run"},
        {K::Property, "word-spacing", "", W::Length, "<p style=\"word-spacing:%1px\">x y</p>", kMaxLength,
         "widens the line"},
        {K::Property, "width / height / min- / max-", "", W::Free, "<p style=\"width:%1px;height:%1px\">x</p>", 0,
         "read by Qt's widget style sheets, never by the text reader"},
        {K::Property, "other widget style properties", "", W::Free,
         "<p style=\"outline:%1px;border-radius:%1px\">x</p>", 0,
         "(outline, radius, image, position, spacing, selection colours ...) never read by the text reader"},
    };

    // The array converts to a span that takes its length from the type, so adding a row needs no
    // count changed. The view stays valid after the return because the array lives as long as the
    // program.
    return kTable;
}

}  // namespace pagegen
