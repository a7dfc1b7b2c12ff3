#pragma once
// The code table of a command, with its switch table, and the conversions
// that use them, warning of what they leave out.

#include "cli/Command.h"
#include "cli/TableOptions.h"
#include "core/codetable/CodeTable.h"
#include "core/codetable/LoadedTable.h"
#include "core/conversion/MorseConversion.h"

#include <QString>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace telvane {

// Why a table could not be read, for a command's error line: the reason of
// the failure, else the detail the reader gave, else that it is no table.
QString tableProblem(TableFailure failure, const std::string& detail = {});

class TableSession {
public:
    explicit TableSession(CommandContext& context) : context_(context) {}
    TableSession(const TableSession&) = delete;
    TableSession& operator=(const TableSession&) = delete;

    // Reads the switch table of --switch, then opens the table of --table.
    // kExitSuccess, or kExitFailure after the error line.
    int open(const TableOptions& options);

    // The table's failure as an error line naming the path; kExitFailure.
    int tableError(const QString& path) const;
    // The error line of a table without its start and end signs; kExitFailure.
    static int tooShort(const QString& path);
    // The reason a table failed, with the message its routines gave.
    static QString failureReason(TableFailure failure, const std::string& message);

    // Text to Morse, naming the characters sent as nothing.
    std::string encodeWords(const QString& text);
    // Morse (dots as "." or "･") to text, naming the codes without a character.
    std::string decodeWords(const QString& words);
    // What play sounds for a text: its Morse, framed with the preamble and
    // the table's signs when asked.
    std::string playedText(const QString& text, bool framing);

    // The switch table read whole, as the reception engine reads it; it lives
    // as long as this session. None without a switch.
    std::shared_ptr<const LoadedTable> switchTable() const;

private:
    int loadSwitchTable(const TableOptions& options);
    int openTable(const QString& path);
    void warnLeftOut(const char* what, const std::vector<QString>& found);
    TableLookup notingLookup(std::vector<std::string>& missing, TableLookup of = {}) const;

    CommandContext& context_;
    CodeTable table_;
    std::set<QString> named_; // the items warned of, each named once in a run
    LoadedTable switchLoaded_;
    SwitchTable switchTable_;
    const SwitchTable* switching_ = nullptr; // none: the table alone
};

} // namespace telvane
