#pragma once
// The filter detector's reading of a word from the evidence of its whole
// span: the keying of the signs of the tables in use (each mark and each gap
// of a length near the speed's, spread as an operator spreads them, letters
// apart by a letter gap) that makes the matched filter's power likeliest
// against the noise is found by a search over the signs' tree and the steps
// (an explicit-duration hidden Markov model, decided by Viterbi). Where the
// cuts decide each element by a threshold and each gap by a length alone,
// here the word's elements and gaps are decided together: a mark broken by a
// hole of noise, a hole bridged by noise, a dash on the limit of a dot and a
// letter gap on the limit of an element gap are read as the signs they
// belong to.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace telvane {

// The signs of the tables as a tree of their elements (dot 0xA5, dash "-").
class SignTree {
public:
    static constexpr std::size_t kDeepest = 7; // longer signs are left to the cuts

    explicit SignTree(const std::vector<std::string>& signs);

    struct Node {
        int parent = -1;
        int element = 0;         // 0 a dot, 1 a dash: the one that led here
        int child[2] = {-1, -1}; // after a dot, after a dash
        bool sign = false;
        std::string code;
    };
    // The root first, each node after its parent.
    const std::vector<Node>& nodes() const { return nodes_; }
    std::size_t signCount() const { return signs_; }

private:
    std::vector<Node> nodes_;
    std::size_t signs_ = 0;
};

// What the word's span holds, and the speed it is keyed at.
struct WordEvidence {
    std::span<const float> power_db;            // the matched filter's power, one value a step
    std::span<const std::uint16_t> filterSteps; // the steps it averaged, at each step
    std::span<const float> tonePower_db;        // of the tone alone, at each step
    double noisePower_db = 0;                   // the noise's mean power through a filter of
    int noiseFilterSteps = 1;                   // this many steps
    // The centres, in steps: dot, dash, element gap, letter gap.
    double dot = 1, dash = 3, elementGap = 1, letterGap = 3;
    double longestMark = 9; // no element is longer
    double longestGap = 7;  // no gap within the word is longer
};

struct ReadLetter {
    std::string sign;
    std::size_t begin = 0, end = 0; // its marks' steps within the span
};

// The likeliest letters over the span, in order; none when no sign fits it.
// `score`: their log-likelihood against noise alone.
std::vector<ReadLetter> likeliestLetters(const SignTree& tree, const WordEvidence& evidence,
                                         double* score = nullptr);
// The log-likelihood of `letters` (codes, any) over the span, as
// likeliestLetters() scores letters from a tree of `signs` signs.
double sequenceScore(const WordEvidence& evidence, std::size_t signs,
                     const std::vector<std::string>& letters);

} // namespace telvane
