// Links put in place of what a tree walk looked at, before it looked, at a
// fixed point after it looked, and by a thread racing it: nothing outside
// the trees is ever sent or written, and a walk that met a link ends with an
// error, never its success text.

#include "TreeFixtures.h"

#include "platform/FolderHandle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using namespace treetest;

namespace {

const QByteArray kSecret = "bytes from outside the tree";
constexpr int kFiles = 40;
constexpr int kFolders = 30;

QByteArray name2(const char* stem, int i) { return stem + QByteArray::number(i).rightJustified(2, '0'); }

// The session's reports, and a hook that runs as each command goes out: a
// swap made there comes at the same step of the walk on every run.
struct HookedStatus : RecordingStatus {
    using RecordingStatus::RecordingStatus;
    std::function<void(const QString&)> onCommand;
    void Response_FTP(const QString& t) override
    {
        RecordingStatus::Response_FTP(t);
        if (onCommand)
            onCommand(t);
    }
};

// A thread that swaps links in while the walk runs, until it is stopped.
// It has made one full round before the walk starts.
class Racer {
public:
    explicit Racer(std::function<int()> round) : m_round(std::move(round))
    {
        m_swaps += m_round();
        m_thread = std::thread([this] {
            while (!m_stop)
                m_swaps += m_round();
        });
    }
    ~Racer() { stop(); }
    int stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_swaps;
    }

private:
    std::function<int()> m_round;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_swaps = 0;
    std::thread m_thread;
};

bool isLink(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

enum class When { BeforeTheWalk, AfterItLooked, Racing };

struct Case {
    const char* name;
    When when;
};

const Case kCases[] = {
    {"a link there before the walk", When::BeforeTheWalk},
    {"a link put in place after the walk looked", When::AfterItLooked},
    {"links swapped in by a thread while the walk runs", When::Racing},
};

}  // namespace

// The upload: files replaced by links to a file outside, and a folder by a
// link to a folder outside.
TEST(LinkSwaps, AnUploadNeverSendsWhatALinkLeadsTo)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const QString base = freshFolder("swap-up");
        makeFile(base, "outside/secret", kSecret);
        makeFile(base, "outside/folder/secret", kSecret);
        const QByteArray secret = QFile::encodeName(base + "/outside/secret");
        const QByteArray up = QFile::encodeName(base + "/up/");
        for (int i = 0; i < kFiles; ++i)
            makeFile(base, "up/" + name2("f", i), "inside " + QByteArray::number(i));
        makeFile(base, "up/sub/inner", "inside the folder");
        const QString root = serverRoot("swap-up-srv");
        makeFolder(root, "dst");
        openForWriting(root, "dst");
        FtpServer::Options options;
        options.writable = true;
        FtpServer server(FtpServer::Kind::Pyftpdlib, root, options);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();

        // Every file, and the folder, becomes a link to what lies outside.
        const auto swapAll = [&] {
            for (int i = 0; i < kFiles; ++i) {
                const QByteArray file = up + name2("f", i);
                ::symlink(secret.constData(), (file + ".new").constData());
                ::rename((file + ".new").constData(), file.constData());
            }
            ::rename((up + "sub").constData(), (up + ".sub-moved").constData());
            ::symlink(QFile::encodeName(base + "/outside/folder").constData(), (up + "sub").constData());
        };
        // A file becomes a link for a moment, then itself again.
        const auto raceRound = [&] {
            int swaps = 0;
            for (int i = 0; i < kFiles; ++i) {
                const QByteArray file = up + name2("f", i);
                ::symlink(secret.constData(), (file + ".new").constData());
                if (::rename(file.constData(), (file + ".kept").constData()) == 0) {
                    swaps += ::rename((file + ".new").constData(), file.constData()) == 0;
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    ::rename((file + ".kept").constData(), file.constData());
                }
                ::unlink((file + ".new").constData());
            }
            return swaps;
        };

        SessionClient<> t(server.port());
        auto hooked = std::make_unique<HookedStatus>(t.session.get());
        t.status = hooked.get();
        HookedStatus* status = hooked.get();
        t.session->FTPStatusInstance = std::move(hooked);
        ASSERT_TRUE(t.logon());
        ASSERT_TRUE(t.cwd(QStringLiteral("/dst")));
        t.clear();
        if (c.when == When::BeforeTheWalk)
            swapAll();
        // The plan is made before the first command of the walk.
        if (c.when == When::AfterItLooked)
            status->onCommand = [&](const QString& command) {
                if (command.startsWith(QLatin1String("TYPE")))
                    swapAll();
            };
        std::unique_ptr<Racer> racer;
        if (c.when == When::Racing)
            racer = std::make_unique<Racer>(raceRound);
        const bool ok = t.run(
            [&](FTPSessionClass& s) {
                s.SetLocalDirectoryPathName(QFile::decodeName(up));
                s.PutDir();
            },
            std::chrono::seconds(60));
        const int swaps = racer ? racer->stop() : 0;
        status->onCommand = nullptr;

        const Snapshot sent = below(snapshot(root), "dst/");
        for (auto it = sent.begin(); it != sent.end(); ++it) {
            EXPECT_NE(it.value(), kSecret) << it.key().toStdString();
            EXPECT_FALSE(it.value().startsWith("-> ")) << it.key().toStdString();
        }
        EXPECT_FALSE(sent.contains("sub/secret"));
        if (c.when != When::Racing) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(sent.isEmpty() || c.when == When::BeforeTheWalk) << diff({}, sent).toStdString();
        } else {
            EXPECT_GT(swaps, 0);
            // What did arrive is the file the walk looked at.
            for (int i = 0; i < kFiles; ++i) {
                if (sent.contains(name2("f", i))) {
                    EXPECT_EQ(sent.value(name2("f", i)), "inside " + QByteArray::number(i));
                }
            }
        }
        // A walk that left anything out says so; one that didn't sent it all.
        EXPECT_EQ(ok, t.status->skipped.isEmpty()) << t.why() << t.status->skipped.join('|').toStdString();
        if (!ok) {
            EXPECT_TRUE(t.lastError().startsWith("Error: Directory transfer incomplete: ")) << t.why();
        }
        if (c.when == When::AfterItLooked) {
            EXPECT_EQ(t.status->skipped.size(), kFiles + 1) << t.status->skipped.join('|').toStdString();
            EXPECT_FALSE(t.status->skipped.filter("Skipped (symbolic link since the walk looked): ").isEmpty());
        }
        for (int i = 0; i < kFiles && c.when == When::Racing; ++i)
            EXPECT_FALSE(isLink(up + name2("f", i)));
    }
}

// The download: a new local folder replaced by a link to a folder outside.
TEST(LinkSwaps, ADownloadNeverWritesWhereALinkLeads)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const QString root = serverRoot("swap-dl-srv");
        for (int i = 0; i < kFolders; ++i)
            for (const char* file : {"a", "b"})
                makeFile(root, "T/" + name2("d", i) + "/" + file, name2("d", i) + file);
        FtpServer server(FtpServer::Kind::Pyftpdlib, root);
        ASSERT_TRUE(server.started()) << server.failure().toStdString();
        const QString base = freshFolder("swap-dl");
        makeFolder(base, "dst");
        makeFolder(base, "outside");
        const QByteArray outside = QFile::encodeName(base + "/outside");
        const QByteArray top = QFile::encodeName(base + "/dst/T/");

        // A folder the walk made, still empty, goes, and a link to the
        // outside takes its name.
        const auto swapFolder = [&](const QByteArray& name) {
            const QByteArray path = top + name;
            return ::rmdir(path.constData()) == 0 && ::symlink(outside.constData(), path.constData()) == 0;
        };
        const auto raceRound = [&] {
            int swaps = 0;
            for (int i = 0; i < kFolders; ++i)
                swaps += swapFolder(name2("d", i));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            return swaps;
        };

        SessionClient<> t(server.port());
        auto hooked = std::make_unique<HookedStatus>(t.session.get());
        t.status = hooked.get();
        HookedStatus* status = hooked.get();
        t.session->FTPStatusInstance = std::move(hooked);
        ASSERT_TRUE(t.logon());
        t.clear();
        if (c.when == When::BeforeTheWalk) {
            makeFolder(base, "dst/T");
            for (int i = 0; i < kFolders; i += 3)
                ASSERT_EQ(::symlink(outside.constData(), (top + name2("d", i)).constData()), 0);
        }
        // The folder is made before the walk changes into it on the server.
        bool swapped = false;
        if (c.when == When::AfterItLooked)
            status->onCommand = [&](const QString& command) {
                if (command == QLatin1String("CWD /T/d05"))
                    swapped = swapFolder("d05");
            };
        QList<QByteArray> flushes;
        platform::setFlushObserver([&flushes](const QByteArray& what) { flushes << what; });
        std::unique_ptr<Racer> racer;
        if (c.when == When::Racing)
            racer = std::make_unique<Racer>(raceRound);
        const bool ok = t.run(
            [&](FTPSessionClass& s) {
                s.SetServerDirectoryPathName("/T");
                s.SetLocalDirectoryPathName(base + "/dst/");
                s.GetDir();
            },
            std::chrono::seconds(60));
        const int swaps = racer ? racer->stop() : 0;
        status->onCommand = nullptr;
        platform::setFlushObserver({});

        EXPECT_TRUE(snapshot(QFile::decodeName(outside)).isEmpty())
            << diff({}, snapshot(QFile::decodeName(outside))).toStdString();
        // A tree download is left to the system to write out when it will.
        EXPECT_TRUE(flushes.isEmpty());
        if (c.when == When::AfterItLooked) {
            EXPECT_TRUE(swapped);
        }
        // A folder that went while the walk stood in it takes no file.
        if (c.when != When::BeforeTheWalk && swapped + swaps > 0) {
            EXPECT_FALSE(ok);
        }
        if (c.when == When::BeforeTheWalk) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(t.lastError(), "Error: Directory transfer incomplete: 10 items skipped; see the log.") << t.why();
        }
        // Every file that was put in place is the server's, whole.
        const Snapshot got = below(snapshot(base), "dst/T/");
        const Snapshot served = below(snapshot(root), "T/");
        for (auto it = got.begin(); it != got.end(); ++it) {
            if (!it.value().startsWith("-> ")) {
                EXPECT_EQ(served.value(it.key()), it.value()) << it.key().toStdString();
            }
        }
        if (ok) {
            EXPECT_TRUE(got == served) << diff(served, got).toStdString();
        }
    }
}
