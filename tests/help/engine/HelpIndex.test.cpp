/*
 * Checks how the help index is read and how typing picks a row in it. readIndexFile() takes a
 * folder and looks for twindex.xml there, while readIndexXml() takes the bytes directly; both give
 * topics in file order with their positions. typeAheadRow() works on a plain list of names, so its
 * cases need no index file.
 */
#include "help/engine/HelpIndex.h"

#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace help;

namespace {

// The file is closed when the function returns, so its text is on disk before the caller reads the
// folder.
QString writeIndex(const QString& label, const QByteArray& xml)
{
    const QString folder = testsupport::freshFolder(label);
    QFile f(folder + "/twindex.xml");
    f.open(QIODevice::WriteOnly);
    f.write(xml);
    return folder;
}

}  // namespace

// Only topics directly under the root count, in either letter case. The nested topic, the comment
// and the loose text are left out and take no number, so "Baud rate" is topic[2].
TEST(HelpIndex, ListsTopicsInFileOrderAndSkipsEverythingElse)
{
    const QString folder = writeIndex("index-order", R"(<?xml version="1.0"?>
<helpindex>
  <topic name="Verbose logging" source="pages/menus.htm"/>
  <!-- a comment -->
  <TOPIC name="Baud rate" source="pages/port.htm"/>
  <group><topic name="Nested" source="x.htm"/></group>
  text
  <topic name="No source"/>
</helpindex>)");
    const IndexFile index = readIndexFile(folder);
    ASSERT_EQ(index.status, IndexFile::Status::Ok);
    // Stops on a wrong count before the topics are read by index.
    ASSERT_EQ(index.topics.size(), 3);
    EXPECT_EQ(index.topics[0].name, "Verbose logging");
    EXPECT_EQ(index.topics[0].position, "helpindex/topic[1]");
    EXPECT_EQ(index.topics[0].kind, "topic");
    EXPECT_EQ(index.topics[0].source, "pages/menus.htm");
    EXPECT_EQ(index.topics[1].name, "Baud rate");
    EXPECT_EQ(index.topics[1].position, "helpindex/topic[2]");
    // A topic without a source stays in the list, with an empty source.
    EXPECT_EQ(index.topics[2].source, "");
}

TEST(HelpIndex, MissingMalformedAndEmptyFilesGiveTheirMessages)
{
    struct Case {
        const char* label;
        // Null and empty differ here: QByteArray() writes no file, while "" writes one of zero
        // length, and they expect different results. The binary case gives its length because its
        // first byte is zero and would otherwise end the text.
        QByteArray xml;  // null: no file
        IndexFile::Status status;
        QString error;
    };
    const Case cases[] = {
        {"missing", QByteArray(), IndexFile::Status::Missing, kIndexMissingText},
        {"malformed", "<helpindex><topic name='a'></helpindex>", IndexFile::Status::Invalid, kIndexInvalidText},
        {"empty", "", IndexFile::Status::Invalid, kIndexInvalidText},
        {"binary", QByteArray("\x00\xff\xfe<", 4), IndexFile::Status::Invalid, kIndexInvalidText},
        {"no-topics", "<helpindex/>", IndexFile::Status::Ok, ""},
    };
    for (const Case& c : cases) {
        const QString folder = c.xml.isNull() ? testsupport::freshFolder(c.label) : writeIndex(c.label, c.xml);
        const IndexFile index = readIndexFile(folder);
        EXPECT_EQ(index.status, c.status) << c.label;
        EXPECT_EQ(index.error, c.error) << c.label;
        // Holds for every case, also the valid index that has no topics.
        EXPECT_TRUE(index.topics.isEmpty()) << c.label;
    }
    EXPECT_EQ(readIndexFile("").status, IndexFile::Status::Missing);
}

TEST(HelpIndex, ReadsTenThousandTopics)
{
    QByteArray xml = "<helpindex>";
    for (int i = 0; i < 10000; ++i)
        xml += "<topic name=\"T" + QByteArray::number(i) + "\" source=\"p.htm\"/>";
    xml += "</helpindex>";
    const IndexFile index = readIndexXml(xml);
    ASSERT_EQ(index.topics.size(), 10000);
    // Names count from 0 and positions from 1, so the last topic, T9999, is at topic[10000].
    EXPECT_EQ(index.topics.last().position, "helpindex/topic[10000]");
}

TEST(HelpIndex, TypeAheadFindsTheFirstRowInFileOrder)
{
    // Deliberately unsorted, so that the first match in file order and the alphabetically first
    // one are different rows: "ab" gives "about box" at 2, not "Abort" at 3.
    const QStringList rows{"Verbose logging", "Baud rate", "about box", "Abort", "Bootloader"};
    struct Case {
        const char* typed;
        int row;
    };
    // The typed text must match the start of a row: "b" stops at "Baud rate", row 1, while "bo"
    // passes it and reaches "Bootloader", row 4. Text longer than the row it begins with matches
    // nothing.
    const Case cases[] = {
        {"ab", 2},    // either letter case; the first in file order, not the alphabetically first
        {"AB", 2},    // typing in capitals
        {"abo", 2},   // still the first
        {"abor", 3},  // narrows to the next
        {"b", 1},
        {"bo", 4},
        {"", 0},        // a cleared field goes back to the top
        {"zebra", -1},  // no topic begins so: the list stays
        {"Verbose logging and more", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typeAheadRow(rows, c.typed), c.row) << c.typed;
    EXPECT_EQ(typeAheadRow({}, "a"), -1);
    // An empty field normally means row 0, but an empty list has no such row, so the answer is -1.
    EXPECT_EQ(typeAheadRow({}, ""), -1);
}
