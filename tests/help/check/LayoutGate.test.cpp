// The gate decides what the help view lays out without a widget: driven
// here as the view drives it, with the real check program beside the tests
// and a book of the test's own. Each refused page costs Qt many times the
// lowered limit; each shown one a small share of the real one.
#include "help/check/LayoutGate.h"

#include "tests/support/TestHome.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTextDocument>

using testsupport::waitUntil;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kQuickCpuMs = 8 * help::PageLayoutCheck::kCpuMs;
#else
constexpr qint64 kQuickCpuMs = help::PageLayoutCheck::kCpuMs;
#endif
constexpr qint64 kLowCpuMs = 40;

QByteArray page(const QByteArray& body) { return "<html><body>" + body + "</body></html>"; }

// What the gate told the view, in order.
class GateRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testsupport::freshFolder("gate");
        gate.setHelpFolder(folder);
        gate.setLimits(kQuickCpuMs, help::PageLayoutCheck::kMemoryBytes);
        QObject::connect(&gate, &help::LayoutGate::laidOut, [this](const help::CheckedPage& p, auto change) {
            said << QStringLiteral("laid out %1 at %2 (%3)").arg(fileName(p.file)).arg(p.width).arg(int(change));
        });
        QObject::connect(&gate, &help::LayoutGate::loadEnded, [this](const QString& file, const QString& refusal) {
            said << "ended " + fileName(file) + (refusal.isEmpty() ? QString() : ": " + refusal);
        });
        QObject::connect(&gate, &help::LayoutGate::layoutChecked,
                         [this](bool taken, const QString& kept, const QString& why) {
                             said << (taken ? QStringLiteral("taken") : kept + ": " + why);
                         });
    }

    static QString fileName(const QString& path) { return path.section('/', -1); }

    QString write(const QString& name, const QByteArray& body)
    {
        const QString path = folder + "/" + name;
        testsupport::writeFile(path, page(body));
        return path;
    }

    std::unique_ptr<help::CheckedPage> pageFor(const QString& file, int width)
    {
        auto p = std::make_unique<help::CheckedPage>();
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            p->content = QString::fromUtf8(f.readAll());
        p->file = file;
        p->width = width;
        return p;
    }

    // Waits until the gate has said n things.
    bool saidAtLeast(int n)
    {
        return waitUntil([&] { return said.size() >= n && gate.state() == help::LayoutGate::State::Idle; },
                         std::chrono::seconds(60));
    }

    QString folder;
    help::LayoutGate gate;
    QStringList said;
};

}  // namespace

// A page is shown after its check, with every picture it names answered
// (also one whose tag gives its size, which Qt asks for only to paint it);
// the same page again is shown without a check.
TEST_F(GateRecord, APageIsShownAfterItsCheckWithEveryPicture)
{
    QImage pic(6, 4, QImage::Format_RGB32);
    pic.fill(Qt::red);
    ASSERT_TRUE(pic.save(folder + "/pic.png", "PNG"));
    const QString file = write("p.htm", "<p>Text <img src=\"pic.png\" width=\"60\" height=\"40\"></p>");
    gate.load(pageFor(file, 400));
    EXPECT_EQ(gate.state(), help::LayoutGate::State::CheckingPage);
    ASSERT_TRUE(saidAtLeast(2));
    EXPECT_EQ(said, (QStringList{"laid out p.htm at 400 (0)", "ended p.htm"}));
    ASSERT_NE(gate.shown(), nullptr);
    EXPECT_EQ(gate.shown()->use.pixels, 6 * 4);
    const QPixmap drawn =
        gate.resourceFor(QTextDocument::ImageResource, QUrl::fromLocalFile(folder + "/pic.png")).value<QPixmap>();
    EXPECT_EQ(drawn.size(), QSize(6, 4));

    said.clear();
    gate.load(pageFor(file, 400));
    EXPECT_EQ(said, (QStringList{"laid out p.htm at 400 (0)", "ended p.htm"}));
    EXPECT_EQ(gate.checksStarted(), 1);
}

// The page shown is kept at its width when the check refuses the new one,
// with its reason; back at its own width what was kept goes.
TEST_F(GateRecord, AWidthTheCheckRefusesIsKeptWithItsReason)
{
    QByteArray margins;
    for (int m = 108; m <= 126; m += 3)
        margins += "<p style=\"margin-left:" + QByteArray::number(m) + "px; line-height:4\">" + QByteArray(15000, 'a') +
                   "</p>";
    const QString file = write("margins.htm", margins);
    gate.follow(440, QFont(), false);
    gate.load(pageFor(file, 440));
    ASSERT_TRUE(saidAtLeast(2));
    said.clear();

    gate.setLimits(kLowCpuMs, help::PageLayoutCheck::kMemoryBytes);
    gate.follow(130, QFont(), true);
    ASSERT_TRUE(waitUntil([&] { return gate.state() == help::LayoutGate::State::CheckingLayout; }));
    ASSERT_TRUE(saidAtLeast(1));
    EXPECT_EQ(said, QStringList{"Kept at its last width: it takes too long to lay out"});
    EXPECT_EQ(gate.shown()->width, 440);

    said.clear();
    gate.follow(440, QFont(), true);
    ASSERT_TRUE(saidAtLeast(1));
    EXPECT_EQ(said, QStringList{"taken"});
    EXPECT_EQ(gate.checksStarted(), 2);
}

// A page the check refuses ends its load with the reason the check found,
// and the page shown stays as it was (none here).
TEST_F(GateRecord, APageTheCheckRefusesEndsWithItsReason)
{
    const QString deep = write("deep.htm", QByteArray("<blockquote>").repeated(5000) + "deep");
    gate.setLimits(kLowCpuMs, help::PageLayoutCheck::kMemoryBytes);
    gate.load(pageFor(deep, 400));
    EXPECT_EQ(gate.state(), help::LayoutGate::State::CheckingPage);
    ASSERT_TRUE(saidAtLeast(1));
    EXPECT_EQ(said, QStringList{"ended deep.htm: it takes too long to lay out"});
    EXPECT_EQ(gate.shown(), nullptr);
    EXPECT_EQ(gate.lastCheck().outcome, help::PageLayoutCheck::Outcome::TooLong);
}
