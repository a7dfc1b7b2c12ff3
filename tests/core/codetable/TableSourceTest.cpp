#include "core/codetable/CodeTable.h"
#include "core/codetable/TableSource.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace telvane;

namespace {

std::string dots(std::string text) {
    for (char& c : text)
        if (c == '.')
            c = kDot;
    return text;
}

TEST(TableSource, ParsesSignsAndEntriesInOrder) {
    const ParsedSource parsed = parseTableSource({"## a comment", "start -.-.-", "", "end .-.-.",
                                                  "A .-", "\x83\x41 --.--", "\xA5 \xA5-", "# ..."});
    ASSERT_TRUE(parsed.table);
    EXPECT_EQ(parsed.table->startSign, dots("-.-.-"));
    EXPECT_EQ(parsed.table->endSign, dots(".-.-."));
    ASSERT_EQ(parsed.table->entries.size(), 4u);
    EXPECT_EQ(entryCharacter(parsed.table->entries[1]), "\x83\x41");
    EXPECT_EQ(entryCode(parsed.table->entries[1]), dots("--.--"));
    EXPECT_EQ(entryCode(parsed.table->entries[2]), dots(".-")) << "･ is read as a dot";
    EXPECT_EQ(entryCharacter(parsed.table->entries[3]), "#") << "a lone # is a character";
}

struct BadCase {
    const char* name;
    std::vector<std::string> lines;
    int line;
};

TEST(TableSource, ReportsTheFirstMalformedLine) {
    const BadCase cases[] = {
        {"no code", {"start .", "end .", "A"}, 3},
        {"nine symbols", {"start .", "end .", "A ........."}, 3},
        {"foreign symbol", {"start .", "end .", "A .x"}, 3},
        {"two characters", {"start .", "end .", "AB .-"}, 3},
        {"extra word", {"start .", "end .", "A .- B"}, 3},
        {"sign twice", {"start .", "start -", "end ."}, 2},
        {"no end sign", {"start .", "A .-"}, 2},
        {"NUL character", {"start .", "end .", std::string("\0 .-", 4)}, 3},
        {"NUL in a comment", {"start .", std::string("## \0", 4), "end ."}, 2},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedSource parsed = parseTableSource(c.lines);
        EXPECT_FALSE(parsed.table);
        EXPECT_EQ(parsed.error.line, c.line);
        EXPECT_FALSE(parsed.error.message.empty());
    }
}

TEST(TableSource, ACharacterListedAgainIsAWarningThatNamesBothLines) {
    const ParsedSource parsed =
        parseTableSource({"start .", "end .", "A .-", "B -...", "A --", "", "B -", "A -"});
    ASSERT_TRUE(parsed.table);
    ASSERT_EQ(parsed.duplicates.size(), 3u);
    EXPECT_EQ(parsed.duplicates[0].line, 5);
    EXPECT_EQ(parsed.duplicates[0].firstLine, 3);
    EXPECT_EQ(parsed.duplicates[0].character, "A");
    EXPECT_EQ(parsed.duplicates[1].line, 7);
    EXPECT_EQ(parsed.duplicates[1].firstLine, 4);
    EXPECT_EQ(parsed.duplicates[2].firstLine, 3);
}

TEST(TableSource, WritesATableThatReadsBack) {
    CodeTable table;
    test::TempDir dir;
    const ParsedSource parsed = parseTableSource({"start -..---", "end ...-.", "S ...", "O ---"});
    ASSERT_TRUE(parsed.table);
    const std::string path = dir.file("T.CWD");
    ASSERT_TRUE(writeTableFile(table, path, *parsed.table));
    EXPECT_FALSE(table.isOpen());
    ASSERT_FALSE(table.open(path));
    EXPECT_EQ(table.entryCount(), 4);
    CodeEntry start;
    table.readEntry(start, 1);
    EXPECT_EQ(entryCode(start), dots("-..---"));
    std::string found;
    table.findEntry("---", ByCode, found);
    EXPECT_EQ(found, "O");
    table.close();
}

TEST(TableSource, WriteIntoAMissingFolderFails) {
    CodeTable table;
    test::MessageRecorder recorder;
    test::TempDir dir;
    const ParsedSource parsed = parseTableSource({"start .", "end ."});
    ASSERT_TRUE(parsed.table);
    EXPECT_FALSE(writeTableFile(table, dir.file("missing/T.CWD"), *parsed.table));
    EXPECT_EQ(recorder.messages.size(), 1u);
}

// The tables the program ships, as the build made them, copied: an open table
// is locked, and tests in other processes open the bundled ones at the same time.
std::string copyOfBundled(const test::TempDir& dir) {
    for (const char* name : {"ENGLISH.CWD", "JAPANESE.CWD"})
        std::filesystem::copy_file(std::string(TELVANE_TABLES_DIR) + "/" + name, dir.file(name));
    return dir.path().string();
}

struct KnownCode {
    const char* table;
    std::string character;
    std::string code;
};

TEST(BundledTables, HoldTheirKnownCodes) {
    CodeTable table;
    test::TempDir dir;
    const std::string folder = copyOfBundled(dir);
    const KnownCode cases[] = {
        {"ENGLISH", "S", dots("...")},           {"ENGLISH", "A", dots(".-")},
        {"ENGLISH", "Q", dots("--.-")},          {"ENGLISH", "0", dots("-----")},
        {"ENGLISH", "?", dots("..--..")},        {"ENGLISH", "@", dots(".--.-.")},
        {"ENGLISH", "/", dots("-..-.")},         {"ENGLISH", ")", dots("-.--.-")},
        {"JAPANESE", "\x83\x43", dots(".-")},                                             // イ
        {"JAPANESE", "\x83\x93", dots(".-.-.")},                                          // ン
        {"JAPANESE", "\x83\x92", dots(".---")},                                           // ヲ
        {"JAPANESE", "\x81\x4A", dots("..")},                                             // ゛
        {"JAPANESE", "\x88\xEA", dots(".----")},                                          // 一
        {"JAPANESE", "1", dots(".----")},        {"JAPANESE", "\x82\xA0", dots("--.--")}, // あ
        {"JAPANESE", "\x82\xF0", dots(".---")},                                           // を
    };
    for (const KnownCode& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.character);
        ASSERT_FALSE(table.open(folder + "/" + c.table + ".CWD"));
        std::string code;
        table.findEntry(c.character, ByCharacter, code);
        EXPECT_EQ(code, c.code);
        table.close();
    }
}

TEST(BundledTables, SignsAndKatakanaFirst) {
    CodeTable table;
    test::TempDir dir;
    const std::string folder = copyOfBundled(dir);
    struct Signs {
        const char* table;
        std::string start, end;
    };
    for (const Signs& s : {Signs{"ENGLISH", dots("-.-.-"), dots(".-.-.")},
                           Signs{"JAPANESE", dots("-..---"), dots("...-.")}}) {
        SCOPED_TRACE(s.table);
        ASSERT_FALSE(table.open(folder + "/" + s.table + ".CWD"));
        CodeEntry entry;
        table.readEntry(entry, 1);
        EXPECT_EQ(entryCode(entry), s.start);
        table.readEntry(entry, 2);
        EXPECT_EQ(entryCode(entry), s.end);
        table.close();
    }
    ASSERT_FALSE(table.open(folder + "/JAPANESE.CWD"));
    std::string character;
    table.findEntry(dots("--.--"), ByCode, character);
    EXPECT_EQ(character, "\x83\x41") << "Morse gives katakana (ア)";
    table.findEntry(dots(".----"), ByCode, character);
    EXPECT_EQ(character, "1") << "Morse gives digits, not kanji numerals";
    table.findEntry(dots("-----"), ByCode, character);
    EXPECT_EQ(character, "0");
    table.close();
}

} // namespace
