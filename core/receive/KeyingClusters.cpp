#include "core/receive/KeyingClusters.h"

#include "core/codetable/CodeRecord.h"
#include "core/receive/Median.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace telvane {
namespace {

constexpr double kLetterPast = 1.12; // the limit of letter gaps past the equal deviations
constexpr double kWordPast = 1.15;   // and of word gaps

// Two clusters of durations, split where the classes differ most in the log
// (Otsu). Gives the geometric centres and whether they are apart by `ratio`.
struct Clusters {
    double low = 0, high = 0;
    std::size_t lowCount = 0;
    bool apart = false;
};

// The limit between two clusters of durations: timing errors grow with the
// length, so the limit lies as many deviations from either centre.
double between(double low, double high) {
    return 2 * low * high / (low + high);
}

// Two clusters of durations: first split where the classes differ most in the
// log (Otsu), then the split is moved to the limit between the clusters' means
// until it stays. Gives whether the centres are apart by `ratio`.
Clusters splitInTwo(std::vector<double>& values, double ratio) {
    Clusters c;
    if (values.empty())
        return c;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    std::vector<double> logs(n);
    double total = 0;
    for (std::size_t i = 0; i < n; ++i)
        total += logs[i] = std::log(std::max(values[i], 1e-3));
    c.lowCount = n;
    double best = -1, below = 0;
    for (std::size_t i = 1; i < n; ++i) {
        below += logs[i - 1];
        const double w1 = static_cast<double>(i), w2 = static_cast<double>(n - i);
        const double m1 = below / w1, m2 = (total - below) / w2;
        const double between = w1 * w2 * (m2 - m1) * (m2 - m1);
        if (between > best) {
            best = between;
            c.lowCount = i;
        }
    }
    std::vector<double> sums(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        sums[i + 1] = sums[i] + values[i];
    auto centres = [&] {
        c.low = sums[c.lowCount] / static_cast<double>(c.lowCount);
        c.high = c.lowCount < n ? (sums[n] - sums[c.lowCount]) / static_cast<double>(n - c.lowCount)
                                : c.low;
    };
    centres();
    for (int round = 0; round < 4 && c.lowCount < n; ++round) {
        const double limit = between(c.low, c.high);
        const auto split = static_cast<std::size_t>(
            std::upper_bound(values.begin(), values.end(), limit) - values.begin());
        if (split == c.lowCount || split == 0 || split == n)
            break;
        c.lowCount = split;
        centres();
    }
    c.apart = n >= 2 && c.lowCount < n && c.high >= ratio * c.low;
    return c;
}

} // namespace

KeyingTiming timingOver(const std::deque<KeyedRun>& runs, std::size_t from, std::size_t to,
                        double dot) {
    to = std::min(to, runs.size());
    std::vector<double> marks, gaps;
    // Marks that noise could have made, and the gaps beside them, would
    // teach it their own length: the filter would shorten to noise's speed.
    const auto timed = [&](std::size_t r) {
        return r >= runs.size() || !runs[r].mark || runs[r].timed;
    };
    for (std::size_t r = from; r < to; ++r) {
        if (runs[r].length <= 0 || runs[r].leading || !timed(r))
            continue;
        if (!runs[r].mark && ((r > 0 && !timed(r - 1)) || !timed(r + 1)))
            continue;
        (runs[r].mark ? marks : gaps).push_back(runs[r].length);
    }
    KeyingTiming t;
    t.dot = dot;
    // One long carrier or a long silence is no part of the clusters.
    const double markCut = 4 * medianOf(marks);
    std::erase_if(marks, [&](double m) { return m > markCut; });
    std::vector<double> sortedGaps = gaps;
    std::sort(sortedGaps.begin(), sortedGaps.end());
    if (!sortedGaps.empty()) {
        const double cut = 20 * sortedGaps[sortedGaps.size() / 5];
        std::erase_if(gaps, [&](double g) { return g > cut; });
    }
    const Clusters m = splitInTwo(marks, 1.8);
    const Clusters g = splitInTwo(gaps, 1.8);
    t.apart = m.apart && g.apart;
    double markDot = 0, gapDot = 0;
    if (m.apart)
        markDot = m.low;
    if (g.apart)
        gapDot = g.low;
    if (markDot > 0 && gapDot > 0)
        t.dot = 0.5 * (markDot + gapDot); // a biased threshold lengthens one and shortens the other
    else if (markDot > 0)
        t.dot = markDot;
    else if (gapDot > 0)
        t.dot = gapDot;
    t.centres = {m.apart ? m.low : t.dot, m.apart ? m.high : 3 * t.dot, g.apart ? g.low : t.dot,
                 3 * t.dot, 7 * t.dot};
    t.dashFrom = between(t.centres[0], t.centres[1]);
    t.carrierFrom = 3 * t.centres[1];
    if (g.apart) {
        // Letter and word gaps: word gaps are few and both spread widely, so
        // one centre is fitted with the word gap at 7/3 of the letter gap, as
        // it is at any speed and with stretched gaps alike.
        const std::span<const double> rest(gaps.begin() + static_cast<std::ptrdiff_t>(g.lowCount),
                                           gaps.end());
        // Fitted from a few starts; the one the gaps fit best wins.
        double best = 0, bestMisfit = 1e300;
        for (std::size_t start : {std::size_t{0}, rest.size() / 4, rest.size() / 2}) {
            double letter = rest[start];
            for (int round = 0; round < 5; ++round) {
                double sum = 0;
                for (double gap : rest)
                    sum += gap < between(letter, 7.0 / 3 * letter) ? gap : gap * 3 / 7;
                letter = sum / static_cast<double>(rest.size());
            }
            double misfit = 0;
            for (double gap : rest)
                misfit += std::min(std::abs(std::log(gap / letter)),
                                   std::abs(std::log(gap / (7.0 / 3 * letter))));
            if (misfit < bestMisfit) {
                bestMisfit = misfit;
                best = letter;
            }
        }
        const double letter = best;
        t.centres[3] = letter;
        t.centres[4] = 7.0 / 3 * letter;
    }
    // Of two kinds of gap the longer spreads wider and is the rarer (a letter
    // has a few element gaps, a word a few letter gaps): the limit lies past
    // the point as many deviations from either centre, toward the longer.
    t.letterFrom = kLetterPast * between(t.centres[2], t.centres[3]);
    t.wordFrom = kWordPast * between(t.centres[3], t.centres[4]);
    return t;
}

double misfitOf(const std::deque<KeyedRun>& runs, std::size_t from, std::size_t to,
                const KeyingTiming& timing) {
    double misfit = 0;
    for (std::size_t r = from; r < std::min(to, runs.size()); ++r) {
        const KeyedRun& run = runs[r];
        if (run.length <= 0)
            continue;
        const double x = std::log(run.length);
        double nearest = 1e9;
        for (std::size_t c = run.mark ? 0 : 2; c < (run.mark ? 2 : 5); ++c)
            nearest = std::min(nearest, std::abs(x - std::log(timing.centres[c])));
        misfit += nearest;
    }
    return misfit;
}

std::string_view symbolsOf(const KeyedRun& run, const KeyingTiming& timing) {
    static const std::string dot(1, kDot);
    const double length = run.length;
    if (run.mark) {
        if (length <= 0 || length > timing.carrierFrom)
            return {};
        return length > timing.dashFrom ? std::string_view("-") : std::string_view(dot);
    }
    if (length > timing.wordFrom)
        return "  ";
    return length > timing.letterFrom ? " " : "";
}

} // namespace telvane
