// A table file of any bytes through the table routines and the editor's load
// and save: nothing reads or writes outside a record, lookups agree with a
// scan of the records, and a saved table loads back as it was saved.

#include "CodeTableFile.h"
#include "EditorTable.h"
#include "FuzzScratch.h"

#include <cstdint>

using namespace telvane;
using telvane::fuzz::Require;

namespace {

std::string Scan(const CodeTableFile& table, const std::string& key, FindDirection direction) {
    if (key.empty())
        return {};
    for (std::int64_t n = 3; n <= table.RecordCount(); ++n) {
        const CodeRecord record = table.ReadRecord(n);
        const std::string character = RecordCharacter(record);
        const std::string code = CodeText(RecordCode(record));
        if (direction == FindDirection::ByCode ? code == key : character == key)
            return direction == FindDirection::ByCode ? character : code;
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2048)
        return 0; // a few hundred records reach every path; more only slow the search
    const std::string path = fuzz::ScratchFolder() + "/T.CWD";
    fuzz::WriteFile(path, data, size);
    {
        CodeTableFile table;
        Require(table.Open(path), "a writable regular file opens");
        Require(table.RecordCount() == std::int64_t(size / 8), "records are size div 8");
        for (std::int64_t n = 3; n <= table.RecordCount() && n < 40; ++n) {
            const CodeRecord record = table.ReadRecord(n);
            for (const auto direction : {FindDirection::ByCharacter, FindDirection::ByCode}) {
                const std::string key = direction == FindDirection::ByCode
                                            ? CodeText(RecordCode(record))
                                            : RecordCharacter(record);
                Require(table.Find(key, direction) == Scan(table, key, direction),
                        "a lookup gives what a scan gives");
            }
        }
    }

    EditorTable editor;
    const auto loaded = editor.Load(path);
    Require(loaded.has_value(), "the editor loads any small table");
    const std::string saved = fuzz::ScratchFolder() + "/SAVED.CWD";
    Require(editor.Save(saved, loaded->startSign.value_or(""), loaded->endSign.value_or("")),
            "the editor saves");
    EditorTable again;
    const auto reloaded = again.Load(saved);
    Require(reloaded.has_value(), "the saved table loads");
    Require(reloaded->startSign.value_or("") == loaded->startSign.value_or("") &&
                reloaded->endSign.value_or("") == loaded->endSign.value_or(""),
            "the signs survive a save");
    Require(again.RowCount() == editor.RowCount(), "every row survives a save");
    for (int r = 1; r <= editor.RowCount(); ++r) {
        // A save keeps 2 bytes of a character, as the entry holds them.
        const std::string character = editor.Row(r).character.substr(0, 2);
        Require(again.Row(r).character == character.substr(0, character.find('\0')) &&
                    again.Row(r).code == editor.Row(r).code,
                "a row survives a save");
    }
    return 0;
}
