// The RTF reader on what word processors write (pandoc's output made at test
// time, and hand-written files shaped like a word processor's) and on broken
// input, which must show what it can and never crash.
#include "platform/RtfReader.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Reads the RTF into a fresh document for the case tables below. toPlainText turns block ends and
// line separators into "\n" and no-break spaces into plain blanks, so tests that must tell these
// apart read the document another way.
QString plain(const QByteArray& rtf)
{
    QTextDocument doc;
    platform::readRtf(rtf, doc);
    return doc.toPlainText();
}

// The character format of the first run of text that holds needle.
QTextCharFormat formatOf(const QTextDocument& doc, const QString& needle)
{
    // A fragment is a stretch of one character format within one block, so a needle that crosses a
    // format change or a block end is never found. Callers pick words that lie inside a single
    // run.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.text().contains(needle))
                return f.charFormat();
        }
    }
    // Fails the test without ending it; the caller goes on with a default format.
    ADD_FAILURE() << "no run holds " << needle.toStdString();
    return {};
}

// Gives back an empty array when pandoc is missing, does not start, runs over 30 seconds or exits
// with an error; the caller takes empty as a reason to skip.
QByteArray pandocRtf(const QString& markdown)
{
    if (QStandardPaths::findExecutable("pandoc").isEmpty())
        return {};
    QProcess p;
    p.start("pandoc", {"-f", "markdown", "-s", "-t", "rtf"});
    if (!p.waitForStarted())
        return {};
    p.write(markdown.toUtf8());
    // pandoc reads standard input to its end, so without this it would wait for more until the
    // timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

}  // namespace

TEST(RtfReader, ReadsWhatPandocWrites)
{
    const QByteArray rtf =
        pandocRtf(QString::fromUtf8("# Licence\n\n"
                                    "Café **bold words** and *slanted words*, déjà vu — “quoted” €5.\n\n"
                                    "Ünïcode beyond the basic plane: 日本 😀 end.\n"));
    if (rtf.isEmpty())
        GTEST_SKIP() << "pandoc is not available";
    ASSERT_TRUE(rtf.contains("\\fonttbl"));  // pandoc's tables are there to be skipped

    QTextDocument doc;
    platform::readRtf(rtf, doc);
    const QString text = doc.toPlainText();
    // The last \par opens an empty block, hence the newline at the end of the expected text.
    EXPECT_EQ(text, QString::fromUtf8("Licence\n"
                                      "Café bold words and slanted words, déjà vu — “quoted” €5.\n"
                                      "Ünïcode beyond the basic plane: 日本 😀 end.\n"));
    EXPECT_FALSE(text.contains("Helvetica"));
    EXPECT_EQ(formatOf(doc, "bold words").fontWeight(), QFont::Bold);
    EXPECT_FALSE(formatOf(doc, "bold words").fontItalic());
    EXPECT_TRUE(formatOf(doc, "slanted").fontItalic());
    EXPECT_EQ(formatOf(doc, "Café").fontWeight(), QFont::Normal);
    // The heading: \fs36 is 18 points, an 18-pixel font.
    EXPECT_EQ(formatOf(doc, "Licence").intProperty(QTextFormat::FontPixelSize), 18);
    // \fs counts half-points: 24 of them, also RTF's default size, make 12.
    EXPECT_EQ(formatOf(doc, "Café").intProperty(QTextFormat::FontPixelSize), 12);
}

TEST(RtfReader, ReadsWordProcessorStyleRtf)
{
    struct Case {
        const char* what;
        QByteArray rtf;
        QString text;
    };
    const Case cases[] = {
        {"tables and info skipped",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1 Times;}}\n"
         "{\\colortbl ;\\red255\\green0\\blue0;}\n"
         "{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}\n"
         "{\\info{\\title Secret title}{\\author Someone}{\\creatim\\yr2024}}\n"
         "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\f0\\fs20 Hello\\par\n}",
         "Hello\n"},
        {"cp1252 escapes", "{\\rtf1\\ansi Caf\\'e9 \\'93quoted\\'94 \\'80 \\'a9\\par}",
         QString::fromUtf8("Café “quoted” € ©\n")},
        {"raw high bytes as cp1252", QByteArray("{\\rtf1\\ansi na\xefve\\par}"), QString::fromUtf8("naïve\n")},
        {"unicode with one fallback", "{\\rtf1\\uc1 \\u233?t\\u233?\\par}", QString::fromUtf8("été\n")},
        {"unicode, fallback escape counts once", "{\\rtf1\\uc1 x\\u8364\\'80y\\par}", QString::fromUtf8("x€y\n")},
        {"unicode without fallback", "{\\rtf1\\uc0 \\u8364 5\\par}", QString::fromUtf8("€5\n")},
        {"two fallback characters", "{\\rtf1\\uc2 \\u26085??x\\par}", QString::fromUtf8("日x\n")},
        {"negative code", "{\\rtf1\\u-3913?\\par}", QString(QChar(0xF0B7)) + "\n"},
        {"surrogate pair", "{\\rtf1\\u-10179?\\u-8704?\\par}", QString::fromUtf8("😀\n")},
        {"fallback ends at the group", "{\\rtf1{\\uc3\\u233}abc\\par}", QString::fromUtf8("éabc\n")},
        {"line, tab and symbols", "{\\rtf1 a\\line b\\tab c \\{x\\} \\\\ d\\~e\\-f\\par}",
         "a\nb\tc {x} \\ d e" + QString("f\n")},
        {"named punctuation", "{\\rtf1 \\lquote a\\rquote  \\ldblquote b\\rdblquote  \\emdash \\endash \\bullet\\par}",
         QString::fromUtf8("‘a’ “b” —–•\n")},
        {"unknown starred destination", "{\\rtf1 a{\\*\\unknownthing lots of text}b\\par}", "ab\n"},
        {"picture skipped", "{\\rtf1 a{\\pict\\pngblip 89504e470d0a}b\\par}", "ab\n"},
        {"binary data skipped", QByteArray("{\\rtf1 a\\bin4 \x01{}\\c\\par}"), "ac\n"},
        {"field shows its result", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}\\par}", "link\n"},
        {"line breaks in the source are not text", "{\\rtf1 one\r\ntwo\\\ntwo more}", "onetwo\ntwo more"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message; EXPECT lets the remaining rows run.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plain(c.rtf), c.text);
    }
}

TEST(RtfReader, LineBreakAndNoBreakSpaceKeepTheirCharacters)
{
    QTextDocument doc;
    platform::readRtf("{\\rtf1 a\\line b\\~c}", doc);
    // toRawText keeps U+2028 and U+00A0 as they are, where toPlainText would hide them.
    EXPECT_EQ(doc.toRawText(), QString("a") + QChar(QChar::LineSeparator) + "b" + QChar(0xA0) + "c");
    // \line breaks the line inside the paragraph, so it must not start a new block.
    EXPECT_EQ(doc.blockCount(), 1);
}

TEST(RtfReader, CharacterAndParagraphFormats)
{
    QTextDocument doc;
    // Formats set inside braces end with the group, so only "bold" and "both" are bold, and "both"
    // adds italics to what it inherits. \plain clears the bold set just before it in the same
    // group.
    platform::readRtf(
        "{\\rtf1\\pard\\qc {\\b bold {\\i both}} {\\ul under\\ulnone  plain} \\i on\\i0  off "
        "{\\fs32 big}\\par\\pard\\li720 indented {\\b\\plain reset}\\par}",
        doc);
    EXPECT_EQ(formatOf(doc, "bold").fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatOf(doc, "both").fontItalic());
    EXPECT_EQ(formatOf(doc, "both").fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatOf(doc, "under").fontUnderline());
    EXPECT_FALSE(formatOf(doc, "plain").fontUnderline());
    EXPECT_TRUE(formatOf(doc, "on").fontItalic());
    EXPECT_FALSE(formatOf(doc, "off").fontItalic());
    EXPECT_EQ(formatOf(doc, "big").intProperty(QTextFormat::FontPixelSize), 16);
    EXPECT_EQ(formatOf(doc, "reset").fontWeight(), QFont::Normal);
    EXPECT_EQ(doc.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // \li is in twips, twenty to a point: 720 / 20 = 36.
    EXPECT_DOUBLE_EQ(doc.begin().next().blockFormat().leftMargin(), 36.0);
    // \pard drops the centring that the first paragraph set with \qc.
    EXPECT_EQ(doc.begin().next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

TEST(RtfReader, BrokenInputShowsWhatItCan)
{
    struct Case {
        const char* what;
        QByteArray rtf;
        QString text;
    };
    // Input cut short keeps the text read so far: \pa is no \par and adds no newline, and \'e with
    // one digit adds nothing. A \' without hex digits is dropped but the zz after it stays. 55357
    // is 0xD83D, half of a pair, and shows as U+FFFD. Input without the RTF opening is taken as
    // plain text, with \r\n as one newline. The last row passes its length, 6, because the zero
    // byte would otherwise end it, and its literal is split because \x02b would read as one
    // escape.
    const Case cases[] = {
        {"extra closing braces", "{\\rtf1 one}} two}\\par}", "one two\n"},
        {"missing closing braces", "{\\rtf1 {\\b one {\\i two", "one two"},
        {"truncated in a control word", "{\\rtf1 text\\pa", "text"},
        {"truncated in an escape", "{\\rtf1 text\\'e", "text"},
        {"bad escape", "{\\rtf1 a\\'zzb}", "azzb"},
        {"truncated after a backslash", "{\\rtf1 text\\", "text"},
        {"unicode at the end", "{\\rtf1 a\\u233", QString::fromUtf8("aé")},
        {"lone surrogate", "{\\rtf1 a\\u55357?b}", QString::fromUtf8("a\uFFFDb")},
        {"huge parameters", "{\\rtf1\\fs99999999999999999999 a\\uc99999999 \\u99999999999 b\\bin999999999999 }", "a"},
        {"empty", "", ""},
        {"not rtf", "Plain words\r\nsecond line", "Plain words\nsecond line"},
        {"not rtf, Latin-1", QByteArray("caf\xe9"), QString::fromUtf8("café")},
        {"not rtf, controls dropped",
         QByteArray("a\x01\x02"
                    "b\0c",
                    6),
         "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plain(c.rtf), c.text);
    }
}

TEST(RtfReader, SurvivesDeepNestingAndRandomBytes)
{
    // Far deeper than the reader keeps state for.
    QByteArray deep = "{\\rtf1 ";
    // The text after the braces shows that the closing ones are matched even for levels beyond the
    // kept state; a miscount would end the document early or lose " after".
    deep += QByteArray(200000, '{') + "deep" + QByteArray(200000, '}') + " after}";
    EXPECT_EQ(plain(deep), "deep after");

    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    QRandomGenerator rng(27);
    for (int round = 0; round < 200; ++round) {
        QByteArray junk = "{\\rtf1 ";
        const int n = rng.bounded(1, 4000);
        for (int k = 0; k < n; ++k) {
            // Mostly RTF's own characters, so the reader's paths are all taken.
            static const char kAlphabet[] = "{}\\'uc0123456789-?abfilnprstxz *\r\n";
            // One byte in four is drawn from all 256 values; the - 1 leaves out the alphabet's
            // terminating zero.
            junk += rng.bounded(4) == 0 ? char(rng.bounded(256)) : kAlphabet[rng.bounded(int(sizeof kAlphabet) - 1)];
        }
        QTextDocument doc;
        platform::readRtf(junk, doc);  // must simply return
    }
    SUCCEED();
}

TEST(RtfReader, ReadsTheShippedLicence)
{
    // The path is compiled into the test target, so it holds wherever the tests run.
    QFile f(QStringLiteral(QM27DT_SOURCE_DIR "/resources/Help/License.rtf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QTextDocument doc;
    platform::readRtf(f.readAll(), doc);
    const QString text = doc.toPlainText();
    // Also shows that nothing from the header tables comes before the body text.
    EXPECT_TRUE(text.startsWith("QM27DT Utility"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Copyright © ")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("(together, “the Software”)")));
    EXPECT_FALSE(text.contains("Helvetica"));
    EXPECT_FALSE(text.contains("Hand written"));
    EXPECT_EQ(formatOf(doc, "1. What you may do").fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatOf(doc, "at your own risk").fontItalic());
}

TEST(RtfReader, OneLongParagraphOfFormatChangesReadsInOnePass)
{
    // Every run a new format, all in one paragraph: a reader that lays the
    // paragraph out again per run takes minutes on this.
    QByteArray rtf = "{\\rtf1 ";
    int runs = 0;
    // A pair of runs takes 4 + 5 bytes and gives two characters, so a megabyte makes about 233,000
    // runs of one digit each.
    while (rtf.size() < 1024 * 1024) {
        rtf += (runs % 2 ? "\\b0 " : "\\b ") + QByteArray::number(runs % 10);
        ++runs;
    }
    rtf += "}";
    QTextDocument doc;
    platform::readRtf(rtf, doc);
    // The paragraph goes on in blocks of a bounded length, so that laying it
    // out grows with its size; every character is there, in order.
    QString text = doc.toPlainText();
    // toPlainText puts a newline between blocks; with those removed, one character per run must be
    // left.
    text.remove(u'\n');
    ASSERT_EQ(text.size(), runs);
    EXPECT_EQ(text.left(12), "012345678901");
    // Odd runs start with \b0, so the first "1", from run 1, is not bold.
    EXPECT_TRUE(formatOf(doc, "1").fontWeight() == QFont::Normal);
    EXPECT_GT(doc.blockCount(), 1);
    // length() counts the block's separator too, so 4001 means at most 4000 characters. This text
    // has no blanks, so the bound must hold without a word end to break at.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        EXPECT_LE(b.length(), 4001);
}

TEST(RtfReader, ALongParagraphGoesOnAfterABlankInBlocksOfItsOwn)
{
    QByteArray rtf = "{\\rtf1 {\\b start} ";
    for (int i = 0; i < 1000; ++i)
        rtf += "word" + QByteArray::number(i % 10) + " ";
    // The blank after \par only ends the control word, so the last block is "next" without a
    // leading blank.
    rtf += "\\par next}";
    QTextDocument doc;
    platform::readRtf(rtf, doc);
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        blocks << b.text();
    // Three blocks hold the long paragraph and one holds "next". ASSERT stops here on another
    // count, since the lines below index the list.
    ASSERT_EQ(blocks.size(), 4);
    // Broken after a blank, never inside a word.
    EXPECT_TRUE(blocks[0].endsWith(' '));
    EXPECT_TRUE(blocks[1].startsWith("word"));
    // "start " is 6 characters and each of the 1000 words is 6 with its blank; the sum shows that
    // breaking neither drops nor adds any.
    EXPECT_EQ((blocks[0] + blocks[1] + blocks[2]).size(), 6 + 6000);
    EXPECT_EQ(blocks[3], "next");
}
