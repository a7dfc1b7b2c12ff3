#include "TableSource.h"
#include "DBEngine.h"
#include "MessageRecorder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace telvane;

namespace {

std::string Dots(std::string text) {
    for (char& c : text)
        if (c == '.')
            c = kDot;
    return text;
}

TEST(TableSource, ParsesSignsAndEntriesInOrder) {
    const ParsedSource parsed = ParseTableSource({"## a comment", "start -.-.-", "", "end .-.-.",
                                                  "A .-", "\x83\x41 --.--", "\xA5 \xA5-", "# ..."});
    ASSERT_TRUE(parsed.table);
    EXPECT_EQ(parsed.table->startSign, Dots("-.-.-"));
    EXPECT_EQ(parsed.table->endSign, Dots(".-.-."));
    ASSERT_EQ(parsed.table->entries.size(), 4u);
    EXPECT_EQ(EntryCharacter(parsed.table->entries[1]), "\x83\x41");
    EXPECT_EQ(EntryCode(parsed.table->entries[1]), Dots("--.--"));
    EXPECT_EQ(EntryCode(parsed.table->entries[2]), Dots(".-")) << "･ is read as a dot";
    EXPECT_EQ(EntryCharacter(parsed.table->entries[3]), "#") << "a lone # is a character";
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
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedSource parsed = ParseTableSource(c.lines);
        EXPECT_FALSE(parsed.table);
        EXPECT_EQ(parsed.error.line, c.line);
        EXPECT_FALSE(parsed.error.message.empty());
    }
}

TEST(TableSource, WritesATableThatReadsBack) {
    test::TempDir dir;
    const ParsedSource parsed = ParseTableSource({"start -..---", "end ...-.", "S ...", "O ---"});
    ASSERT_TRUE(parsed.table);
    const std::string path = dir.file("T.CWD");
    ASSERT_TRUE(WriteTableFile(path, *parsed.table));
    EXPECT_FALSE(TableIsOpen());
    ASSERT_FALSE(OpenTable(path));
    EXPECT_EQ(EntryCount(), 4);
    CodeEntry start;
    ReadEntry(start, 1);
    EXPECT_EQ(EntryCode(start), Dots("-..---"));
    std::string found;
    FindEntry("---", ByCode, found);
    EXPECT_EQ(found, "O");
    CloseTable();
}

TEST(TableSource, WriteIntoAMissingFolderFails) {
    test::MessageRecorder recorder;
    test::TempDir dir;
    const ParsedSource parsed = ParseTableSource({"start .", "end ."});
    ASSERT_TRUE(parsed.table);
    EXPECT_FALSE(WriteTableFile(dir.file("missing/T.CWD"), *parsed.table));
    EXPECT_EQ(recorder.messages.size(), 1u);
}

// The tables the program ships, as the build made them, copied: an open table
// is locked, and tests in other processes open the bundled ones at the same time.
std::string CopyOfBundled(const test::TempDir& dir) {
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
    test::TempDir dir;
    const std::string folder = CopyOfBundled(dir);
    const KnownCode cases[] = {
        {"ENGLISH", "S", Dots("...")},           {"ENGLISH", "A", Dots(".-")},
        {"ENGLISH", "Q", Dots("--.-")},          {"ENGLISH", "0", Dots("-----")},
        {"ENGLISH", "?", Dots("..--..")},        {"ENGLISH", "@", Dots(".--.-.")},
        {"ENGLISH", "/", Dots("-..-.")},         {"ENGLISH", ")", Dots("-.--.-")},
        {"JAPANESE", "\x83\x43", Dots(".-")},                                             // イ
        {"JAPANESE", "\x83\x93", Dots(".-.-.")},                                          // ン
        {"JAPANESE", "\x83\x92", Dots(".---")},                                           // ヲ
        {"JAPANESE", "\x81\x4A", Dots("..")},                                             // ゛
        {"JAPANESE", "\x88\xEA", Dots(".----")},                                          // 一
        {"JAPANESE", "1", Dots(".----")},        {"JAPANESE", "\x82\xA0", Dots("--.--")}, // あ
        {"JAPANESE", "\x82\xF0", Dots(".---")},                                           // を
    };
    for (const KnownCode& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.character);
        ASSERT_FALSE(OpenTable(folder + "/" + c.table + ".CWD"));
        std::string code;
        FindEntry(c.character, ByCharacter, code);
        EXPECT_EQ(code, c.code);
        CloseTable();
    }
}

TEST(BundledTables, SignsAndKatakanaFirst) {
    test::TempDir dir;
    const std::string folder = CopyOfBundled(dir);
    struct Signs {
        const char* table;
        std::string start, end;
    };
    for (const Signs& s : {Signs{"ENGLISH", Dots("-.-.-"), Dots(".-.-.")},
                           Signs{"JAPANESE", Dots("-..---"), Dots("...-.")}}) {
        SCOPED_TRACE(s.table);
        ASSERT_FALSE(OpenTable(folder + "/" + s.table + ".CWD"));
        CodeEntry entry;
        ReadEntry(entry, 1);
        EXPECT_EQ(EntryCode(entry), s.start);
        ReadEntry(entry, 2);
        EXPECT_EQ(EntryCode(entry), s.end);
        CloseTable();
    }
    ASSERT_FALSE(OpenTable(folder + "/JAPANESE.CWD"));
    std::string character;
    FindEntry(Dots("--.--"), ByCode, character);
    EXPECT_EQ(character, "\x83\x41") << "Morse gives katakana (ア)";
    FindEntry(Dots(".----"), ByCode, character);
    EXPECT_EQ(character, "1") << "Morse gives digits, not kanji numerals";
    FindEntry(Dots("-----"), ByCode, character);
    EXPECT_EQ(character, "0");
    CloseTable();
}

} // namespace
