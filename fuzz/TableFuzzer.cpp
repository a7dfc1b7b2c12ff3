// A table file of any bytes through the table routines and the editor's load
// and save: nothing reads or writes outside a record, lookups agree with a
// scan of the records, and a saved table loads back as it was saved.

#include "core/codetable/CodeTable.h"
#include "core/codetable/CodeTableFile.h"
#include "core/codetable/EditorTable.h"
#include "fuzz/FuzzScratch.h"

#include <cstdint>
#include <map>

using namespace telvane;
using telvane::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2048)
        return 0; // a few hundred records reach every path; more only slow the search
    const std::string path = fuzz::scratchFolder() + "/T.CWD";
    fuzz::writeFile(path, data, size);
    {
        CodeTableFile table;
        require(table.open(path), "a writable regular file opens");
        require(table.recordCount() == std::int64_t(size / 8), "records are size div 8");
        // What a scan in record order finds: the first record of each key.
        std::map<std::string, std::string> byCharacter, byCode;
        for (std::int64_t n = 3; n <= table.recordCount(); ++n) {
            const CodeRecord record = table.readRecord(n);
            const std::string character = recordCharacter(record);
            const std::string code = codeText(recordCode(record));
            byCharacter.try_emplace(character, code);
            byCode.try_emplace(code, character);
        }
        for (const auto& [character, code] : byCharacter)
            require(table.find(character, FindDirection::ByCharacter) ==
                        (character.empty() ? std::string() : code),
                    "a lookup by character gives what a scan gives");
        for (const auto& [code, character] : byCode)
            require(table.find(code, FindDirection::ByCode) ==
                        (code.empty() ? std::string() : character),
                    "a lookup by code gives what a scan gives");
        require(table.find("\x01\x02\x03", FindDirection::ByCharacter) ==
                    (byCharacter.contains("\x01\x02\x03") ? byCharacter["\x01\x02\x03"] : ""),
                "an absent key finds nothing");
    }

    CodeTable codeTable;
    EditorTable editor;
    const auto loaded = editor.load(codeTable, path);
    require(loaded.has_value(), "the editor loads any small table");
    const std::string saved = fuzz::scratchFolder() + "/SAVED.CWD";
    require(
        editor.save(codeTable, saved, loaded->startSign.value_or(""), loaded->endSign.value_or("")),
        "the editor saves");
    EditorTable again;
    const auto reloaded = again.load(codeTable, saved);
    require(reloaded.has_value(), "the saved table loads");
    require(reloaded->startSign.value_or("") == loaded->startSign.value_or("") &&
                reloaded->endSign.value_or("") == loaded->endSign.value_or(""),
            "the signs survive a save");
    require(again.rowCount() == editor.rowCount(), "every row survives a save");
    for (int r = 1; r <= editor.rowCount(); ++r) {
        // A save keeps 2 bytes of a character, as the entry holds them.
        const std::string character = editor.row(r).character.substr(0, 2);
        require(again.row(r).character == character.substr(0, character.find('\0')) &&
                    again.row(r).code == editor.row(r).code,
                "a row survives a save");
    }
    return 0;
}
