#pragma once
// What telvane-cli skim prints while the band is read: JSON lines, each
// signal's words as they become final, and DX-cluster spot lines.

#include "core/receive/ReceptionEngine.h"

#include <QString>

#include <ctime>
#include <map>
#include <string>

namespace telvane {

struct SkimSettings {
    QString table, switchTable, input, node = QStringLiteral("TELVANE-#");
    bool follow = false, json = false, spots = false;
    double dial_khz = 0;
};

class SkimPrinter : public ReceptionWatcher {
public:
    // started: the time the sound began, for the spots' times.
    SkimPrinter(const SkimSettings& settings, std::time_t started)
        : settings_(settings), started_(started) {}

    void receptionChanged(const ReceptionEngine& engine, const ReceptionChange& change) override;
    void spotFound(const ReceptionEngine& engine, const Spot& spot) override;

private:
    const SkimSettings& settings_;
    std::time_t started_;
    std::map<int, std::string> words_; // final text of each signal not printed yet
};

// The text without the spaces it starts and ends with.
std::string trimmed(const std::string& text);

} // namespace telvane
