// A table source of any bytes: the parser gives a table or the line of the
// first fault, and a parsed table written through the table routines reads
// back record by record.

#include "core/codetable/CodeTable.h"
#include "core/codetable/CodeTableFile.h"
#include "core/codetable/TableSource.h"
#include "fuzz/FuzzScratch.h"

#include <cstdint>

using namespace telvane;
using telvane::fuzz::require;

// Input over 16384 bytes is skipped. The rest is cut into lines, parsed, written to a file and
// read back; a failed check at any step is the finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 14)
        return 0;
    // Starting with one empty line means that empty input still gives a line to parse, and a final
    // '\n' leaves an empty last one: "a\nb\n" becomes "a", "b" and "". A '\r' or a zero byte stays
    // in its line.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += static_cast<char>(data[i]);
    }
    const ParsedSource parsed = parseTableSource(lines);
    if (!parsed.table) {
        // Line numbers count from 1, so the last valid one equals lines.size().
        require(parsed.error.line >= 1 && parsed.error.line <= int(lines.size()) &&
                    !parsed.error.message.empty(),
                "an error names a line and says why");
        return 0;
    }
    for (const SourceDuplicate& duplicate : parsed.duplicates)
        require(duplicate.firstLine < duplicate.line, "a duplicate names an earlier line");
    const std::string path = fuzz::scratchFolder() + "/T.CWD";
    CodeTable codeTable;
    require(writeTableFile(codeTable, path, *parsed.table), "a parsed table is written");
    CodeTableFile table;
    require(table.open(path), "the written table opens");
    const auto& entries = parsed.table->entries;
    // Two records stand before the entries: 3 entries make 5 records, and entry 0 is record 3.
    require(table.recordCount() == std::int64_t(entries.size()) + 2, "every entry is written");
    require(codeText(recordCode(table.readRecord(1))) == parsed.table->startSign,
            "the start sign reads back");
    // Whole records are compared, so both sides have passed through makeRecord.
    for (std::size_t i = 0; i < entries.size(); ++i)
        require(table.readRecord(std::int64_t(i) + 3) == makeRecord(entries[i]),
                "an entry reads back");
    return 0;
}
