#include "core/receive/LetterLikelihood.h"

#include "core/codetable/CodeRecord.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace telvane {
namespace {

constexpr double kNone = -std::numeric_limits<double>::infinity();
// An operator's lengths spread about this much in the log around the
// speed's (a keyer's hardly, a hand's by a fifth or so; noise moves the
// edges besides).
constexpr double kSpread = 0.2;
// The filter averages neighbouring steps: their ratios are not independent.
// A mark's evidence is about this many times the mean ratio of its steps
// over the filter's length.
constexpr double kShare = 4;
// Each letter costs the chance of one sign among all (any alike), taken
// this many times: noise between the marks makes no letters of its own.
constexpr double kLetterCostScale = 2;
constexpr int kGridPerDot = 4; // positions a dot long: the edges' resolution

// ln I0(x), the modified Bessel function of order 0.
double logBesselI0(double x) {
    if (x < 3.75) {
        const double t = x * x / 4;
        double sum = 1, term = 1;
        for (int k = 1; k < 12; ++k) {
            term *= t / (k * k);
            sum += term;
        }
        return std::log(sum);
    }
    return x - 0.5 * std::log(2 * std::numbers::pi * x) + std::log1p(1 / (8 * x));
}

// The lengths a kind of run may have, in positions from `first` on, with the
// log of their chance: spread in the log around `centre`, within [lo, hi].
struct Lengths {
    int first = 1;
    std::vector<double> logChance;
};

Lengths lengthsOf(double centre, double lo, double hi, double step) {
    Lengths l;
    l.first = std::max(1, static_cast<int>(std::floor(lo / step)));
    const int last = std::max(l.first, static_cast<int>(std::ceil(hi / step)));
    double most = kNone;
    for (int m = l.first; m <= last; ++m) {
        const double x = std::log(m * step / centre) / kSpread;
        l.logChance.push_back(-0.5 * x * x);
        most = std::max(most, l.logChance.back());
    }
    double sum = 0;
    for (double c : l.logChance)
        sum += std::exp(c - most);
    const double norm = most + std::log(sum);
    for (double& c : l.logChance)
        c -= norm;
    return l;
}

} // namespace

SignTree::SignTree(const std::vector<std::string>& signs) {
    nodes_.emplace_back();
    for (const std::string& sign : signs) {
        if (sign.empty() || sign.size() > kDeepest ||
            !std::all_of(sign.begin(), sign.end(), [](char c) { return c == kDot || c == '-'; }))
            continue;
        std::size_t at = 0;
        for (char c : sign) {
            const int e = c == '-' ? 1 : 0;
            if (nodes_[at].child[e] < 0) {
                Node node;
                node.parent = static_cast<int>(at);
                node.element = e;
                node.code = nodes_[at].code + c;
                nodes_[at].child[e] = static_cast<int>(nodes_.size());
                nodes_.push_back(std::move(node));
            }
            at = static_cast<std::size_t>(nodes_[at].child[e]);
        }
        if (!nodes_[at].sign)
            ++signs_;
        nodes_[at].sign = true;
    }
}

namespace {

// The evidence on a grid of positions, and the chances of the lengths.
struct Model {
    std::size_t step = 1, positions = 0;
    std::vector<double> sum; // of the log-likelihood ratios before each position
    Lengths marks[2], gaps, letterGaps;
    double letterCost = 0;
};

bool modelOf(const WordEvidence& evidence, std::size_t signs, Model& model) {
    const std::size_t q =
        static_cast<std::size_t>(std::max(1L, std::lround(evidence.dot / kGridPerDot)));
    const std::size_t positions = evidence.power_db.size() / q;
    if (positions < 2 || signs == 0)
        return false;
    model.step = q;
    model.positions = positions;
    // Each step's log-likelihood ratio of tone and noise against noise alone
    // (the tone's amplitude over complex Gaussian noise: Rice against
    // Rayleigh). Noise through a shorter filter has more power.
    const double noiseAt = std::pow(10.0, evidence.noisePower_db / 10) * evidence.noiseFilterSteps;
    model.sum.assign(positions + 1, 0.0);
    for (std::size_t j = 0; j < positions; ++j) {
        double s = 0;
        for (std::size_t k = 0; k < q; ++k) {
            const std::size_t t = j * q + k;
            const double filter = std::max<double>(1, evidence.filterSteps[t]);
            const double noise = noiseAt / filter;
            const double power = std::pow(10.0, evidence.power_db[t] / 10.0);
            const double tone = std::pow(10.0, evidence.tonePower_db[t] / 10.0);
            s +=
                (logBesselI0(2 * std::sqrt(tone * power) / noise) - tone / noise) * kShare / filter;
        }
        model.sum[j + 1] = model.sum[j] + s;
    }
    const double step = static_cast<double>(q);
    model.marks[0] = lengthsOf(evidence.dot, 0.3 * evidence.dot,
                               std::min(2.2 * evidence.dot, evidence.longestMark), step);
    model.marks[1] = lengthsOf(evidence.dash, 0.45 * evidence.dash,
                               std::min(2.0 * evidence.dash, evidence.longestMark), step);
    model.gaps = lengthsOf(evidence.elementGap, 0.25 * evidence.elementGap,
                           std::min(2.5 * evidence.elementGap, evidence.longestGap), step);
    model.letterGaps =
        lengthsOf(evidence.letterGap, std::max(0.4 * evidence.letterGap, 0.6 * evidence.elementGap),
                  std::max(evidence.longestGap, 1.2 * evidence.letterGap), step);
    // Each letter is one of the signs, any of them alike.
    model.letterCost = kLetterCostScale * std::log(static_cast<double>(signs));
    return true;
}

} // namespace

double sequenceScore(const WordEvidence& evidence, std::size_t signs,
                     const std::vector<std::string>& letters) {
    Model model;
    if (!modelOf(evidence, signs, model))
        return kNone;
    // The elements in order; each after an element gap or, the first of a
    // letter, after a letter gap (the word's first anywhere).
    std::vector<int> elements;
    std::vector<bool> firsts;
    for (const std::string& letter : letters) {
        for (std::size_t k = 0; k < letter.size(); ++k) {
            elements.push_back(letter[k] == '-' ? 1 : 0);
            firsts.push_back(k == 0);
        }
    }
    if (elements.empty())
        return 0;
    const std::size_t width = model.positions + 1;
    std::vector<double> ending(width, kNone), next(width, kNone), start(width, kNone);
    for (std::size_t e = 0; e < elements.size(); ++e) {
        // Where this element may begin.
        if (e == 0) {
            std::fill(start.begin(), start.end(), -model.letterCost);
        } else {
            const Lengths& gap = firsts[e] ? model.letterGaps : model.gaps;
            const double cost = firsts[e] ? model.letterCost : 0;
            for (std::size_t j = 0; j < width; ++j) {
                double b = kNone;
                for (std::size_t g = 0; g < gap.logChance.size(); ++g) {
                    const std::size_t length = static_cast<std::size_t>(gap.first) + g;
                    if (length > j)
                        break;
                    b = std::max(b, ending[j - length] + gap.logChance[g]);
                }
                start[j] = b - cost;
            }
        }
        const Lengths& mark = model.marks[elements[e]];
        for (std::size_t j = 0; j < width; ++j) {
            double b = kNone;
            for (std::size_t m = 0; m < mark.logChance.size(); ++m) {
                const std::size_t length = static_cast<std::size_t>(mark.first) + m;
                if (length > j)
                    break;
                b = std::max(b, start[j - length] + mark.logChance[m] + model.sum[j] -
                                    model.sum[j - length]);
            }
            next[j] = b;
        }
        ending.swap(next);
    }
    return *std::max_element(ending.begin(), ending.end());
}

std::vector<ReadLetter> likeliestLetters(const SignTree& tree, const WordEvidence& evidence,
                                         double* score) {
    std::vector<ReadLetter> letters;
    const auto& nodes = tree.nodes();
    Model model;
    if (!modelOf(evidence, tree.signCount(), model))
        return letters;
    const std::size_t q = model.step, positions = model.positions;
    const std::vector<double>& sum = model.sum;
    const Lengths* marks = model.marks;
    const Lengths& gaps = model.gaps;
    const Lengths& letterGaps = model.letterGaps;
    const double letterCost = model.letterCost;
    const std::size_t n = nodes.size(), width = positions + 1;
    // ending[node][j]: the best score with the letter so far at `node`, its
    // last mark ending at j; began: where that mark began. after[node][j]:
    // the best score with the next mark of the letter beginning at j;
    // afterFrom: where the mark before it ended (for the root: the letter
    // before, or none).
    std::vector<double> ending(n * width, kNone), after(n * width, kNone);
    std::vector<std::int32_t> began(n * width, -1), afterFrom(n * width, -1);
    std::vector<double> signBest(width, kNone);
    std::vector<std::int32_t> signNode(width, -1);
    for (std::size_t j = 0; j < width; ++j) {
        // A letter begins here: the word's first, or one after a letter gap.
        double root = 0;
        std::int32_t rootFrom = -1;
        for (std::size_t g = 0; g < letterGaps.logChance.size(); ++g) {
            const std::size_t length = static_cast<std::size_t>(letterGaps.first) + g;
            if (length > j)
                break;
            const double s = signBest[j - length] + letterGaps.logChance[g];
            if (s > root) {
                root = s;
                rootFrom = static_cast<std::int32_t>(j - length);
            }
        }
        after[j] = root - letterCost;
        afterFrom[j] = rootFrom;
        // The next mark of a letter begins after an element gap.
        for (std::size_t node = 1; node < n; ++node) {
            if (nodes[node].child[0] < 0 && nodes[node].child[1] < 0)
                continue;
            const double* end = &ending[node * width];
            double b = kNone;
            std::int32_t from = -1;
            for (std::size_t g = 0; g < gaps.logChance.size(); ++g) {
                const std::size_t length = static_cast<std::size_t>(gaps.first) + g;
                if (length > j)
                    break;
                const double s = end[j - length] + gaps.logChance[g];
                if (s > b) {
                    b = s;
                    from = static_cast<std::int32_t>(j - length);
                }
            }
            after[node * width + j] = b;
            afterFrom[node * width + j] = from;
        }
        // Marks that end here.
        for (std::size_t node = 1; node < n; ++node) {
            const SignTree::Node& it = nodes[node];
            const Lengths& mark = marks[it.element];
            const double* start = &after[static_cast<std::size_t>(it.parent) * width];
            double b = kNone;
            std::int32_t from = -1;
            for (std::size_t m = 0; m < mark.logChance.size(); ++m) {
                const std::size_t length = static_cast<std::size_t>(mark.first) + m;
                if (length > j)
                    break;
                const double s = start[j - length] + mark.logChance[m] + sum[j] - sum[j - length];
                if (s > b) {
                    b = s;
                    from = static_cast<std::int32_t>(j - length);
                }
            }
            ending[node * width + j] = b;
            began[node * width + j] = from;
            if (it.sign && b > signBest[j]) {
                signBest[j] = b;
                signNode[j] = static_cast<std::int32_t>(node);
            }
        }
    }
    // The word ends after its likeliest last letter.
    std::size_t last = 0;
    for (std::size_t j = 1; j < width; ++j)
        if (signBest[j] > signBest[last])
            last = j;
    if (signNode[last] < 0)
        return letters;
    if (score)
        *score = signBest[last];
    std::int32_t node = signNode[last];
    std::size_t j = last;
    ReadLetter letter;
    letter.sign = nodes[static_cast<std::size_t>(node)].code;
    letter.end = j * q;
    while (true) {
        const std::size_t at = static_cast<std::size_t>(node) * width + j;
        const std::size_t start = static_cast<std::size_t>(began[at]);
        const int parent = nodes[static_cast<std::size_t>(node)].parent;
        if (parent == 0) {
            letter.begin = start * q;
            letters.push_back(letter);
            const std::int32_t before = afterFrom[start];
            if (before < 0)
                break;
            j = static_cast<std::size_t>(before);
            node = signNode[j];
            letter = ReadLetter{};
            letter.sign = nodes[static_cast<std::size_t>(node)].code;
            letter.end = j * q;
            continue;
        }
        j = static_cast<std::size_t>(afterFrom[static_cast<std::size_t>(parent) * width + start]);
        node = parent;
    }
    std::reverse(letters.begin(), letters.end());
    return letters;
}

} // namespace telvane
