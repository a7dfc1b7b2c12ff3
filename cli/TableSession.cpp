#include "cli/TableSession.h"

#include "cli/InputFiles.h"
#include "cli/Output.h"
#include "core/playback/MorsePlayer.h"
#include "platform/cp932/Cp932Codec.h"

#include <QStringList>

#include <algorithm>

namespace telvane {

QString tableProblem(TableFailure failure, const std::string& detail) {
    switch (failure) {
    case TableFailure::Missing:
        return QStringLiteral("no such file");
    case TableFailure::InUse:
        return QStringLiteral("the table is in use by another program");
    default:
        return detail.empty() ? QStringLiteral("not a readable code table")
                              : QString::fromStdString(detail);
    }
}

QString TableSession::failureReason(TableFailure failure, const std::string& message) {
    const QString text = QString::fromStdString(message);
    if (failure == TableFailure::InUse)
        return QStringLiteral("the table is in use by another program (%1)").arg(text);
    return text;
}

int TableSession::tableError(const QString& path) const {
    return fail(QStringLiteral("cannot open table %1: %2")
                    .arg(path, failureReason(table_.openFailure(), context_.lastMessage))
                    .replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

int TableSession::tooShort(const QString& path) {
    return fail(QStringLiteral("%1 is too short to hold the start and end signs").arg(path));
}

// The switch table is read before the table is opened (a table named twice is
// then not in use by this program). None when it names the command's table.
int TableSession::loadSwitchTable(const TableOptions& options) {
    switching_ = nullptr;
    if (options.switchTable.isEmpty() || sameFile(options.table, options.switchTable))
        return kExitSuccess;
    if (!switchLoaded_.load(nativePath(options.switchTable)))
        return fail(QStringLiteral("cannot open switch table %1: %2")
                        .arg(options.switchTable,
                             failureReason(switchLoaded_.failure(), switchLoaded_.error())));
    switchTable_ = switchTableOf(switchLoaded_);
    if (!switchTable_.canSwitch())
        return fail(QStringLiteral("switch table %1 has no start and end signs to switch on")
                        .arg(options.switchTable));
    switching_ = &switchTable_;
    return kExitSuccess;
}

int TableSession::openTable(const QString& path) {
    if (table_.open(nativePath(path)))
        return tableError(path);
    if (table_.entryCount() < 2)
        return tooShort(path);
    return kExitSuccess;
}

int TableSession::open(const TableOptions& options) {
    if (const int code = loadSwitchTable(options); code != kExitSuccess)
        return code;
    if (const int code = openTable(options.table); code != kExitSuccess)
        return code;
    // A sign of the switch table that is also a character's code in the table
    // would turn that character into a switch: the pair cannot be told apart,
    // in either direction.
    if (switching_) {
        QStringList clashes;
        for (const SignClash& clash : signClashes(tableLookup(table_), *switching_))
            clashes.append(QStringLiteral("%1 (%2)").arg(fromCp932(clash.character),
                                                         showSymbols(clash.sign, context_.ascii)));
        if (!clashes.isEmpty())
            return fail(QStringLiteral("cannot switch from %1 to %2: the switch signs are codes "
                                       "of %1 too: %3")
                            .arg(options.table, options.switchTable, clashes.join(", ")));
    }
    return kExitSuccess;
}

// Names the first few items that a conversion left out, on one line. Each
// item is named once in a run, so a text read line by line names an item on
// the line where it is first left out.
void TableSession::warnLeftOut(const char* what, const std::vector<QString>& found) {
    std::vector<QString> items;
    for (const QString& item : found)
        if (named_.insert(item).second)
            items.push_back(item);
    if (items.empty())
        return;
    constexpr std::size_t kNamed = 5;
    constexpr qsizetype kItemLength = 24; // a runaway code is named by its start
    QStringList named;
    for (std::size_t i = 0; i < items.size() && i < kNamed; ++i)
        named.append(items[i].size() > kItemLength ? QStringLiteral("%1… (%2 characters)")
                                                         .arg(items[i].left(kItemLength))
                                                         .arg(items[i].size())
                                                   : items[i]);
    QString line = QStringLiteral("warning: %1: %2").arg(QLatin1String(what), named.join(", "));
    if (items.size() > kNamed)
        line += QStringLiteral(" (and %1 more)").arg(items.size() - kNamed);
    printError(line);
}

// The open table's lookup (or another), noting each key that finds nothing.
TableLookup TableSession::notingLookup(std::vector<std::string>& missing, TableLookup of) const {
    return [&missing, lookup = of ? std::move(of) : tableLookup(table_)](const std::string& key,
                                                                         std::int32_t direction) {
        std::string result = lookup(key, direction);
        if (result.empty() && std::find(missing.begin(), missing.end(), key) == missing.end())
            missing.push_back(key);
        return result;
    };
}

// The characters sent as nothing are those neither the table nor its
// operator's forms hold, and those code page 932 cannot hold. A character
// sent in its parts (ガ as カ ゛) is not named.
std::string TableSession::encodeWords(const QString& text) {
    std::vector<qsizetype> starts;
    const Cp932Chars chars = toCp932TextChars(text, &starts);
    std::vector<QString> named;
    const std::string morse = textToMorse(
        chars, tableLookup(table_), switching_, [&](std::size_t first, std::size_t count) {
            named.push_back(text.mid(starts[first], starts[first + count] - starts[first]));
        });
    warnLeftOut("the table has no code for", named);
    return morse;
}

std::string TableSession::decodeWords(const QString& words) {
    QString morse = words;
    morse.replace(QLatin1Char('.'), QStringLiteral("･"));
    // A code is looked up in the table in use only: what either lookup misses
    // is missing.
    std::vector<std::string> missing;
    SwitchTable noting;
    if (switching_) {
        noting = *switching_;
        noting.lookup = notingLookup(missing, switching_->lookup);
    }
    const std::string text =
        morseToText(toCp932Chars(morse), notingLookup(missing), switching_ ? &noting : nullptr);
    std::vector<QString> named;
    for (const std::string& code : missing)
        named.push_back(showSymbols(code, context_.ascii));
    // A code holding a character that code page 932 cannot hold is never looked up.
    std::string bytes;
    for (const QString& word : morse.split(QLatin1Char(' ')))
        if (!word.isEmpty() && !toCp932Strict(word, bytes))
            named.push_back(word);
    warnLeftOut("the table has no character for", named);
    return text;
}

std::string TableSession::playedText(const QString& text, bool framing) {
    std::string played = encodeWords(text);
    if (framing) {
        CodeEntry start, end;
        table_.readEntry(start, 1);
        table_.readEntry(end, 2);
        played = framedText(played, entryCode(start), entryCode(end));
    }
    return played;
}

std::shared_ptr<const LoadedTable> TableSession::switchTable() const {
    // Not owned: the session outlives the engine that reads it.
    return switching_ ? std::shared_ptr<const LoadedTable>(std::shared_ptr<void>(), &switchLoaded_)
                      : nullptr;
}

} // namespace telvane
