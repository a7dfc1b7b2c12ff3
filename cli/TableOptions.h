#pragma once
// The options of the commands that convert, sound and read Morse with a code
// table: encode, decode, play, render and receive.

#include "cli/Command.h"
#include "core/receive/KeyingDetector.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace telvane {

// The usage of every command but keyd, practice and skim.
extern const char kTableCommandsUsage[];
// "telvane-cli: PROBLEM" and that usage; kExitUsage.
int tableUsageError(const QString& problem);

// Which options a command takes beside --table and --switch.
enum class TableOptionSet {
    Text,      // encode, decode: --file
    Sound,     // play: --file, --level, --framing
    SoundFile, // render: those of play and -o (required)
    Reception, // receive: --detector, --squelch, --pitch, --follow, --json
};

struct TableOptions {
    QString table;
    QString switchTable; // empty: none
    QStringList words;   // the words that are no option: the text, or the recording
    int level = 5;
    int squelch = 0;
    DetectorKind detector = DetectorKind::Squelch;
    std::optional<double> pitch_hz; // the filter detector's tone, locked
    bool framing = false;
    bool follow = false;
    bool json = false;
    QString output;
    QString file;
};

// Reads the options; the exit code of a usage error after it is printed, or
// nothing.
std::optional<int> parseTableOptions(const Arguments& args, TableOptionSet set,
                                     TableOptions& options);

} // namespace telvane
