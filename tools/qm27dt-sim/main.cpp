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
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

void usage()
{
    std::puts(
        "usage: qm27dt-sim [--bootloader|--silent] [--paced] [--version d.dd] [--after-load d.dd]\n"
        "                  [--stay-in-bootloader] [--lower-case] [--latency ms] [--pieces n]\n"
        "                  [--drop-block n] [--refusal c] [--extra-after-refusal]");
}
}  // namespace

int main(int argc, char** argv)
{
    qm27dtsim::Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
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
        else {
            usage();
            return a == "--help" ? 0 : 2;
        }
    }
    qm27dtsim::Simulator sim(o);
    if (!sim.start()) {
        std::fprintf(stderr, "qm27dt-sim: cannot make a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("%s\n", sim.slavePath().c_str());
    std::fflush(stdout);
    while (!g_stop)
        pause();
    const auto c = sim.counters();
    std::fprintf(stderr, "blocks %d, refusals %d, resets %d, version now %s\n", c.blocksAccepted, c.refusals, c.resets,
                 sim.reportedVersion().c_str());
    return 0;
}
