// Runs the simulated module on a pseudo-terminal until interrupted, so a
// person can point the real program at it (choose the printed path).
#include "tools/qm27dt-sim/Qm27dtSim.h"

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// A signal handler may portably write little more than a volatile sig_atomic_t, so it only sets
// this flag and the summary is printed by main().
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

// Goes to stdout for --help and to stderr for mistakes, so that a script reading stdout for the
// path does not get this text instead.
void usage(std::FILE* to)
{
    // The defaults and the 20 ms gap quoted here repeat the initial values in Options and have to
    // be changed together with them.
    std::fputs(
        "usage: qm27dt-sim [option...]\n"
        "Simulates a QM27DT module on a pseudo-terminal, prints its path (/dev/pts/N) and runs\n"
        "until Ctrl+C. The module answers only while the line runs at 9600 bit/s.\n"
        "\n"
        "Start state:\n"
        "  --bootloader           start in the bootloader, waiting for a load (default: main firmware)\n"
        "  --silent               answer nothing, as a module switched off (default: answer)\n"
        "  --version d.dd         the version main firmware reports before a load (default 1.23)\n"
        "After a load:\n"
        "  --after-load d.dd      report this version (default: the image's, its 4 characters at 0x804)\n"
        "  --stay-in-bootloader   do not start the loaded firmware (default: start a good image)\n"
        "Replies and faults:\n"
        "  --paced                send each byte at 9600 bit/s, 1.04 ms a byte (default: at once)\n"
        "  --latency ms           wait this many milliseconds before every reply (default 0)\n"
        "  --pieces n             split every reply into n pieces 20 ms apart (default 1: whole)\n"
        "  --lower-case           answer \"v\", \"d\", \"a\", \"b\" in lower case (default: upper case)\n"
        "  --drop-block n         lose a byte of block n, resends counted; repeatable (default: none)\n"
        "  --refusal c            the character refusing a block that fails its checks (default N)\n"
        "  --extra-after-refusal  send a second refusal character after each refusal (default: one)\n"
        "  --help                 show this text\n"
        "\n"
        "The program checks the version reported after a load against the file's name (xmcu125.hex:\n"
        "1.25). A home-made test image seldom holds that version at 0x804, so its load ends \"Firmware\n"
        "load failed\" unless the simulator is started with --after-load and the image's version\n"
        "(--after-load 1.25).\n",
        to);
}
}  // namespace

// Exits with 0 after a signal or --help, 1 when no pseudo-terminal could be made, and 2 for a bad
// command line.
int main(int argc, char** argv)
{
    qm27dtsim::Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and advances i, so the loop does not read
        // it again as an option. Without a next argument it ends the process.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qm27dt-sim: %s needs a value\n", a.c_str());
                usage(stderr);
                std::exit(2);
            }
            return argv[++i];
        };
        // Options apply in order, so the last of --bootloader and --silent wins, while each
        // --drop-block adds to the list. Numbers go through atoi(), which turns text without
        // digits into 0: that is raised to 1 for --pieces and matches no block for --drop-block,
        // as blocks count from 1.
        if (a == "--bootloader")
            o.start = qm27dtsim::State::Bootloader;
        else if (a == "--silent")
            o.start = qm27dtsim::State::Silent;
        else if (a == "--paced")
            o.paced = true;
        else if (a == "--version")
            o.version = value();
        else if (a == "--after-load")
            o.versionAfterLoad = value();
        else if (a == "--stay-in-bootloader")
            o.stayInBootloader = true;
        else if (a == "--lower-case")
            o.lowerCase = true;
        else if (a == "--latency")
            o.replyLatencyMs = std::atoi(value().c_str());
        else if (a == "--pieces")
            o.replyPieces = std::atoi(value().c_str());
        else if (a == "--drop-block")
            o.dropBlocks.push_back(std::atoi(value().c_str()));
        else if (a == "--refusal")
            o.refusalByte = value()[0];
        else if (a == "--extra-after-refusal")
            o.extraByteAfterRefusal = true;
        else if (a == "--help") {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "qm27dt-sim: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    // The simulator keeps its own copy of the options, so they must be complete here. Its
    // destructor stops the worker on every return from main().
    qm27dtsim::Simulator sim(o);
    if (!sim.start()) {
        std::fprintf(stderr, "qm27dt-sim: cannot make a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("%s\n", sim.slavePath().c_str());
    // When stdout is a pipe it is buffered, and without the flush the path would stay in the
    // buffer while the loop below waits.
    std::fflush(stdout);
    // pause() returns once a handler has run, and the flag then ends the loop.
    while (!g_stop)
        pause();
    // The worker is still running here; counters() returns a copy taken under its lock.
    const auto c = sim.counters();
    std::fprintf(stderr, "blocks %d, refusals %d, resets %d, version now %s\n", c.blocksAccepted, c.refusals, c.resets,
                 sim.reportedVersion().c_str());
    return 0;
}
