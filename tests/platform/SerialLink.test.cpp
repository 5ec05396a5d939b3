// The termios link against a real pseudo-terminal: the test holds the master
// end and plays the device.
#include "platform/SerialLink.h"
#include "tests/support/Pty.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

using namespace testsupport;

namespace {

QByteArray allByteValues()
{
    QByteArray b;
    // The counter is an int because a char cannot reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

// User plus system time of the whole process, all threads included. Only the difference of two
// calls is of use: it tells work done from time merely spent waiting.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Pairs a pseudo-terminal with a link that points at it but is not yet open; each test calls
// Open() itself. The members are destroyed in reverse order, so the link goes while its terminal
// still exists.
struct OpenLink {
    Pty pty;
    platform::SerialLink link;
    OpenLink()
    {
        link.setSerialPort(pty.path());
        // A rate index, not a speed: 12 stands for 38400 bits per second.
        link.setBaud(12);
    }
};

}  // namespace

TEST(SerialLink, EveryByteValuePassesUnchangedBothWays)
{
    OpenLink s;
    ASSERT_TRUE(s.link.Open()) << qPrintable(s.link.lastError());
    const QByteArray all = allByteValues();

    // The 256 values include 0x03, 0x0D, 0x11 and 0x13, which a terminal that is not raw would act
    // on, translate or swallow.
    ASSERT_TRUE(s.link.Write(all + all));
    EXPECT_EQ(s.pty.receive(512), all + all);

    s.pty.send(all);
    QByteArray got;
    // The bytes may come in several pieces, so they are gathered. The wait's result is not
    // checked: a timeout shows as a short array in the comparison below.
    waitUntil([&] {
        got += s.link.ReadAll();
        return got.size() >= 256;
    });
    EXPECT_EQ(got, all);
}

TEST(SerialLink, OpensRawAt38400AndTheOtherSideSeesEverySpeedChange)
{
    OpenLink s;
    ASSERT_TRUE(s.link.Open());
    termios t = s.pty.attrs();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B38400));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // With ICRNL a received 0x0D would turn into 0x0A; with IXON the bytes 0x11 and 0x13 would
    // stop and start the output instead of passing.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    // ICANON would hold input back until a line end, ECHO would send the device its own bytes, and
    // ISIG would turn control bytes into signals.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);

    s.link.setBaud(8);
    // The attributes are a snapshot, so they are fetched again after each change.
    t = s.pty.attrs();
    EXPECT_EQ(cfgetispeed(&t), speed_t(B9600));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    s.link.Reset();
    t = s.pty.attrs();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600)) << "Reset keeps the speed";
    EXPECT_EQ(s.link.Baud(), 8);
    EXPECT_EQ(platform::SerialLink::bitsPerSecond(8), 9600);
    EXPECT_EQ(platform::SerialLink::bitsPerSecond(12), 38400);
    EXPECT_EQ(platform::SerialLink::bitsPerSecond(7), 0) << "7200 has no kernel constant";
}

TEST(SerialLink, CloseRestoresTheSettingsFoundAtOpen)
{
    OpenLink s;
    termios before = s.pty.attrs();
    // Open clears ICANON. Were it already off here, the comparison after Close would pass even if
    // nothing had been restored.
    ASSERT_NE(before.c_lflag & ICANON, 0u);
    ASSERT_TRUE(s.link.Open());
    // This change comes after Open, so restoring the speed takes the settings from before Open,
    // not the last ones set.
    s.link.setBaud(8);
    s.link.Close();
    termios after = s.pty.attrs();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    EXPECT_FALSE(s.link.isOpen());
    // The exclusive flag went with the close, so the port opens again.
    EXPECT_TRUE(s.link.Open());
}

TEST(SerialLink, FlushDropsUnreadInputButNeverOutput)
{
    OpenLink s;
    ASSERT_TRUE(s.link.Open());
    s.pty.send("stale");
    // The stale bytes must have arrived before the flush, or they would come in after it and be
    // read as new.
    ASSERT_TRUE(waitUntil([&] { return s.link.hasInput(); }));
    // Written just before the flush, so a flush that also emptied the output queue could lose it.
    ASSERT_TRUE(s.link.Write("BLOCK"));
    s.link.Flush();
    EXPECT_TRUE(s.link.ReadAll().isEmpty());
    EXPECT_EQ(s.pty.receive(5), QByteArray("BLOCK"));
    s.pty.send("new");
    QByteArray got;
    waitUntil([&] {
        got += s.link.Read(1);
        return got.size() >= 3;
    });
    EXPECT_EQ(got, QByteArray("new")) << "Read(1) takes one byte at a time";
}

TEST(SerialLink, DataAvailableOncePerArrivalAndUnreadBytesStayWithoutBusyLoop)
{
    OpenLink s;
    ASSERT_TRUE(s.link.Open());
    struct {
        int n = 0;
        int count() const { return n; }
    } spy;
    // Without a context object the lambda runs directly in the emitting thread, so the count is
    // current as soon as the signal returns.
    QObject::connect(&s.link, &platform::SerialLink::DataAvailable, [&spy] { ++spy.n; });

    s.pty.send("abc");
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 1; }));
    // Nobody reads: no further signals for the same bytes, and no spinning.
    const double cpu0 = cpuSeconds();
    // A notifier that keeps firing while bytes are unread would use close to 0.3 s of processor
    // time here; the limit is half of that.
    pump(300ms);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_LT(cpuSeconds() - cpu0, 0.15) << "waiting with unread bytes must not spin";

    s.pty.send("de");
    // New bytes are announced although the old ones are still unread, and one read then returns
    // both in order.
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 2; }));
    EXPECT_EQ(s.link.ReadAll(), QByteArray("abcde"));
}

TEST(SerialLink, BytesThatArriveWhileTheThreadSleepsAreRead)
{
    OpenLink s;
    ASSERT_TRUE(s.link.Open());
    s.pty.send("while asleep");
    usleep(50000);  // no events run
    // The read has to fetch from the descriptor itself, as no event has run that could have filled
    // a buffer.
    EXPECT_EQ(s.link.ReadAll(), QByteArray("while asleep"));
}

TEST(SerialLink, VanishedDeviceClosesTheLinkAndSaysSo)
{
    OpenLink s;
    ASSERT_TRUE(s.link.Open());
    struct {
        int n = 0;
        int count() const { return n; }
    } lost;
    QObject::connect(&s.link, &platform::SerialLink::lost, [&lost] { ++lost.n; });
    // With both ends closed here, only the link's own descriptor is left and the kernel reports a
    // hang-up on it.
    s.pty.closeSlave();
    s.pty.closeMaster();
    EXPECT_TRUE(waitUntil([&] { return lost.count() == 1; }));
    EXPECT_FALSE(s.link.isOpen());
    EXPECT_FALSE(s.link.Write("x"));
    EXPECT_TRUE(s.link.ReadAll().isEmpty());
}

TEST(SerialLink, OpenFailsWithTheSystemsReason)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QFile locked(dir.filePath("locked"));
    ASSERT_TRUE(locked.open(QIODevice::WriteOnly));
    locked.close();
    // Mode 000: nobody but the superuser can open the file, yet it can still be deleted, since
    // that depends on the folder.
    ASSERT_TRUE(locked.setPermissions(QFileDevice::Permissions()));
    testsupport::Pty pty;
    ASSERT_TRUE(pty.ok());
    platform::SerialLink holder;
    holder.setSerialPort(pty.path());
    // The holder stays open through the whole loop; its hold on the port is what the first case
    // runs into.
    ASSERT_TRUE(holder.Open()) << holder.lastError().toStdString();

    struct Case {
        QString path;
        QString reason;
    };
    std::vector<Case> cases = {
        {pty.path(), "Device or resource busy: another program holds the port"},
        {"/dev/null", "Not a serial port"},
        {plain.fileName(), "Not a serial port"},
        {"/dev/does-not-exist-qm27dt", "No such file or directory"},
    };
    // The superuser opens any file; the group hint is for everyone else.
    if (geteuid() != 0)
        cases.push_back({locked.fileName(), "Permission denied: add your user to the dialout group"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // A new link for each case, so no error text carries over from the one before.
        platform::SerialLink link;
        link.setSerialPort(c.path);
        EXPECT_FALSE(link.Open());
        EXPECT_EQ(link.lastError(), c.reason);
        EXPECT_FALSE(link.isOpen());
        EXPECT_FALSE(link.Write("x"));
        EXPECT_TRUE(link.Read(1).isEmpty());
    }
    // Once the holder lets go, the port opens.
    holder.Close();
    platform::SerialLink link;
    link.setSerialPort(pty.path());
    EXPECT_TRUE(link.Open()) << link.lastError().toStdString();
}

TEST(SerialLink, PortListAddsASavedPathThatExistsButIsNotListed)
{
    Pty pty;
    // A fixed list makes the results independent of the machine. A saved path is appended if it
    // exists, not repeated if already listed, and left out if it is gone.
    platform::setSerialPortLister([] { return QStringList{"/dev/ttyUSB0", "/dev/ttyACM1"}; });
    EXPECT_EQ(platform::serialPortList(), (QStringList{"/dev/ttyUSB0", "/dev/ttyACM1"}));
    EXPECT_EQ(platform::serialPortList(pty.path()), (QStringList{"/dev/ttyUSB0", "/dev/ttyACM1", pty.path()}));
    EXPECT_EQ(platform::serialPortList("/dev/ttyUSB0"), (QStringList{"/dev/ttyUSB0", "/dev/ttyACM1"}));
    EXPECT_EQ(platform::serialPortList("/dev/gone-qm27dt"), (QStringList{"/dev/ttyUSB0", "/dev/ttyACM1"}));
    // The lister is shared by the whole process; without this the loop below would see the fixed
    // list.
    platform::setSerialPortLister(nullptr);
    // The system scan lists device paths only.
    for (const QString& p : platform::serialPortList())
        EXPECT_TRUE(p.startsWith("/dev/tty") || p.startsWith("/dev/serial/by-id/")) << qPrintable(p);
}
