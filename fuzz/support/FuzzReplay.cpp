// Replays a fuzz target's corpus as ordinary tests: one test per file, named
// after it, so a reproducer that fails again says which one it is.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

struct CorpusFile {
    std::string path;
    std::string name;
};

// Listed by its file name alone: test names stay short and plain.
void PrintTo(const CorpusFile& file, std::ostream* out) { *out << file.name; }

std::vector<CorpusFile> corpusFiles()
{
    std::vector<CorpusFile> files;
    // One compiled replay serves every target: fuzz_replay_<Name> replays
    // the corpus folder <Name>.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString name = QFileInfo(program).fileName().remove(QRegularExpression(QStringLiteral("^fuzz_replay_")));
    const QDir dir(QStringLiteral(QM27DT_FUZZ_CORPORA) + QLatin1Char('/') + name);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        files.push_back({dir.filePath(name).toStdString(), name.toStdString()});
    return files;
}

std::string testName(const testing::TestParamInfo<CorpusFile>& info)
{
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name + "_" + std::to_string(info.index);
}

class Corpus : public testing::TestWithParam<CorpusFile> {};

TEST_P(Corpus, Replays)
{
    QFile f(QString::fromStdString(GetParam().path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << GetParam().path;
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())), 0);
}

INSTANTIATE_TEST_SUITE_P(Replay, Corpus, testing::ValuesIn(corpusFiles()), testName);

TEST(FuzzTarget, TakesTheEmptyInput) { EXPECT_EQ(LLVMFuzzerTestOneInput(nullptr, 0), 0); }

}  // namespace
