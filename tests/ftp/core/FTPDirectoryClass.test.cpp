// Remote directory records: each case is a script of operations on one
// record and what each reading operation must give.

#include "ftp/core/FTPDirectoryClass.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// "+f x" AddFile, "-f x" DeleteFile, "nf=x" GetNextFileName gives x,
// "cf=n" GetFileCount gives n, "+d x" AddSubDirectory, "-d x"
// DeleteSubDirectory, "nd=x" GetNextSubDirectoryName gives x, "cd=x"
// GetCurrentSubDirectoryName gives x, "sd=n" GetSubDirectoryCount gives n.
void run(FTPDirectoryClass& r, const QStringList& script)
{
    for (const QString& step : script) {
        SCOPED_TRACE(step.toStdString());
        const QString op = step.left(2);
        const QString arg = step.mid(3);
        if (op == QLatin1String("+f"))
            r.AddFile(arg);
        else if (op == QLatin1String("-f"))
            r.DeleteFile(arg);
        else if (op == QLatin1String("nf"))
            EXPECT_EQ(r.GetNextFileName(), arg);
        else if (op == QLatin1String("cf"))
            EXPECT_EQ(r.GetFileCount(), arg.toInt());
        else if (op == QLatin1String("+d"))
            r.AddSubDirectory(arg);
        else if (op == QLatin1String("-d"))
            r.DeleteSubDirectory(arg);
        else if (op == QLatin1String("nd"))
            EXPECT_EQ(r.GetNextSubDirectoryName(), arg);
        else if (op == QLatin1String("cd"))
            EXPECT_EQ(r.GetCurrentSubDirectoryName(), arg);
        else if (op == QLatin1String("sd"))
            EXPECT_EQ(r.GetSubDirectoryCount(), arg.toInt());
        else
            FAIL() << "bad script step";
    }
}

QStringList s(std::initializer_list<const char*> steps)
{
    QStringList out;
    for (const char* step : steps)
        out << QString::fromUtf8(step);
    return out;
}

}  // namespace

TEST(FTPDirectoryClass, NewRecordIsEmptyAndKeepsItsNames)
{
    FTPDirectoryClass r(QStringLiteral("/x/T"), QStringLiteral("/x"));
    run(r, s({"nf=", "cf=-1", "nd=", "cd=", "sd=-1", "nd="}));
    EXPECT_EQ(r.GetName(), QStringLiteral("/x/T"));
    EXPECT_EQ(r.GetParentDirectoryName(), QStringLiteral("/x"));
    EXPECT_EQ(r.currentSubDirectory(), -1);
}

TEST(FTPDirectoryClass, Scripts)
{
    struct Case {
        const char* what;
        QStringList script;
    };
    const Case cases[] = {
        {"files go last added first, each until it is deleted",
         s({"+f a", "+f b", "+f c", "cf=2", "nf=c", "nf=c", "-f c", "cf=1", "nf=b", "-f b", "nf=a", "-f a", "cf=-1",
            "nf="})},
        // Both names exist on a case-sensitive server: each is handed out
        // exactly once.
        {"read.me and READ.ME",
         s({"+f read.me", "+f READ.ME", "nf=READ.ME", "-f READ.ME", "nf=read.me", "-f read.me", "cf=-1"})},
        {"the same name twice is handed out twice", s({"+f a", "+f a", "nf=a", "-f a", "nf=a", "-f a", "nf="})},
        {"a file name in another letter case still removes its entry", s({"+f Notes.TXT", "-f notes.txt", "cf=-1"})},
        {"removing what is not there changes nothing",
         s({"+f a", "-f b", "cf=0", "+d /x/A", "-d /x/B", "sd=0", "cd=/x/A"})},
        {"subdirectories from the last added down, then empty for good",
         s({"+d /x/A", "+d /x/B", "+d /x/C", "cd=/x/C", "nd=/x/C", "cd=/x/B", "nd=/x/B", "nd=/x/A",
            "nd=", "nd=", "cd="})},
        // A subdirectory added during the walk comes next; those already
        // handed out do not come again.
        {"a subdirectory added during the walk",
         s({"+d /x/A", "+d /x/B", "+d /x/C", "nd=/x/C", "+d /x/D", "cd=/x/D", "nd=/x/D", "nd=/x/B", "nd=/x/A", "nd="})},
        {"deleting the entry handed out last leaves the walk",
         s({"+d /x/A", "+d /x/B", "+d /x/C", "nd=/x/C", "-d /x/C", "sd=1", "nd=/x/B", "-d /x/B", "nd=/x/A", "nd="})},
        // Deleting at or below the cursor neither repeats an entry nor
        // points past the end.
        {"deleting at the cursor",
         s({"+d /x/A", "+d /x/B", "+d /x/C", "nd=/x/C", "-d /x/B", "cd=/x/A", "nd=/x/A", "nd="})},
        {"deleting below the cursor", s({"+d /x/A", "+d /x/B", "+d /x/C", "-d /x/A", "nd=/x/C", "nd=/x/B", "nd="})},
        {"deleting the last entry before it is handed out",
         s({"+d /x/A", "+d /x/B", "-d /x/B", "cd=/x/A", "nd=/x/A", "nd="})},
        // Two folders whose names differ in letter case only.
        {"/x/a and /x/A", s({"+d /x/a", "+d /x/A", "nd=/x/A", "-d /x/A", "cd=/x/a", "nd=/x/a", "-d /x/a", "sd=-1"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FTPDirectoryClass r(QStringLiteral("/x"), QString());
        run(r, c.script);
    }
}

TEST(FTPDirectoryClass, IsAPlainValue)
{
    FTPDirectoryClass a(QStringLiteral("/r"), QString());
    run(a, s({"+d /r/A", "+d /r/B", "+f f"}));
    FTPDirectoryClass b = a;
    run(b, s({"nd=/r/B", "-f f"}));
    run(a, s({"cd=/r/B", "nf=f"}));
}
