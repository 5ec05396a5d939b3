#pragma once

// What every benchmark shares: free ports, folders, medians, and the one way
// a figure is set against its peer's: runs in pairs of alternating order, so
// that a machine growing busier or quieter during a run favours neither side.

#include <QString>

#include <sys/types.h>
#include <functional>
#include <vector>

namespace bench {

// Pairs each comparison runs: ours then the peer, the peer then ours, ...;
// an even count, so each order comes as often and an edge the first (or
// second) run of a pair has cancels out.
constexpr int kPairs = 8;

quint16 freePort();

// The middle value; for an even count, the mean of the two middle values.
double median(std::vector<double> v);

// mkpath, then the mode (servers refuse a world-writable root).
void makeFolder(const QString& path, mode_t mode);

// Milliseconds `work` took, or -1 when it reports a failure.
double timeMs(const std::function<bool()>& work);

// One side of a comparison: does its work once and gives the milliseconds it
// took, or a negative figure for a failure. Preparation and checks the
// timing should leave out go around its own timed part.
using Side = std::function<double()>;

struct Comparison {
    std::vector<double> ours;
    std::vector<double> peer;
    std::vector<double> ratios;  // ours / peer, one per pair

    double oursMedian() const { return median(ours); }
    double peerMedian() const { return median(peer); }
    double minRatio() const;
    double medianRatio() const { return median(ratios); }
};

// Runs `warmups` uncounted pairs, then `pairs` pairs, the even ones ours
// first and the odd ones the peer first. False, with a message on stderr,
// when a side fails.
bool compare(const Side& ours, const Side& peer, Comparison* out, int pairs = kPairs, int warmups = 0);

// "<label>: ours 12.3 ms, <peer> 45.6 ms, medians of 8 alternated pairs[,
// <extra>], min ratio 0.25, ratio 0.27": the median ratio comes last. A ratio
// over target is flagged on stderr and clears *withinTarget.
void report(const QString& label, const QString& peerName, const Comparison& c, double target, bool* withinTarget,
            const QString& extra = {});

}  // namespace bench
