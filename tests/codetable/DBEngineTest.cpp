/*
 * Exercises reading, writing, searching and locking of code tables on real files in a temporary
 * folder. A file is a row of 8-byte records: 4 bytes of character, then a 32-bit code stored low
 * byte first, where nibble A is a dot, B a dash, and the highest nibble the first symbol. Records
 * 1 and 2 hold the two signs, so entries begin at record 3. The table routines share one open
 * table per process, so a test opens or creates it, uses it and closes it, while a recorder
 * collects the messages that failures show.
 */
#include "DBEngine.h"
#include "EditorTable.h"
#include "FileSizeLimit.h"
#include "MessageRecorder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace telvane;
using telvane::test::MessageRecorder;
using telvane::test::RawRecord;
using telvane::test::TempDir;

namespace {

const std::string kDot1(1, kDot);
const std::string kThreeDots = kDot1 + kDot1 + kDot1;

// The starting text shows whether a failed lookup really empties the result; one that left it
// untouched would return "unchanged" and not the expected empty string.
std::string Find(const std::string& key, std::int32_t direction) {
    std::string result = "unchanged";
    FindEntry(key, direction, result);
    return result;
}

class DBEngineTest : public ::testing::Test {
protected:
    // The open table belongs to the process and not to the fixture, so a test that stops early
    // would otherwise leave it open for the next one.
    void TearDown() override { CloseTable(); }
    // OpenTable returns true on failure, as do CreateTable and CommitTable, hence the ASSERT_FALSE
    // around successful calls.
    void OpenOrFail(const std::string& path) { ASSERT_FALSE(OpenTable(path)) << path; }

    TempDir dir;
    MessageRecorder recorder;
};

struct LayoutCase {
    const char* name;
    std::string character;
    std::string code;
    std::vector<unsigned char> bytes;
};

// Traces the packing: three dots are nibbles A, A, A, so the code is 0xAAA00000 and lies in the
// file as 00 00 A0 AA. Eight symbols fill all 32 bits and leave no empty nibble to end the code.
TEST_F(DBEngineTest, AppendWritesTheRecordLayoutAndReadEntryReadsItBack) {
    const std::string eightDots(8, kDot);
    const LayoutCase cases[] = {
        {"S", "S", kThreeDots, {0x53, 0, 0, 0, 0x00, 0x00, 0xA0, 0xAA}},
        {"O", "O", "---", {0x4F, 0, 0, 0, 0x00, 0x00, 0xB0, 0xBB}},
        {"A", "A", kDot1 + "-", {0x41, 0, 0, 0, 0x00, 0x00, 0x00, 0xAB}},
        {"sign", "", "-" + kDot1 + "-" + kDot1 + "-", {0, 0, 0, 0, 0x00, 0xB0, 0xBA, 0xBA}},
        {"eight dots", "E", eightDots, {0x45, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA}},
        {"double-byte", "\x83\x41", "-", {0x83, 0x41, 0, 0, 0, 0, 0, 0xB0}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".CWD");
        ASSERT_FALSE(CreateTable(path));
        AppendEntry(MakeEntry(c.character, c.code));
        EXPECT_EQ(EntryCount(), 1);
        // Filled with other text and a non-zero terminator, so that anything ReadEntry fails to
        // overwrite shows up in the checks below.
        CodeEntry read = MakeEntry("zz", "xxxxxxxx");
        read.Terminator = 0x55;
        ReadEntry(read, 1);
        EXPECT_EQ(EntryCharacter(read), c.character);
        EXPECT_EQ(EntryCode(read), c.code);
        EXPECT_EQ(read.Terminator, 0);
        CloseTable();
        EXPECT_EQ(test::ReadBytes(path), c.bytes);
    }
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(DBEngineTest, ASymbolAfterAnEmptyPositionIsIgnored) {
    // Stored as A0B00000: the byte that is neither symbol ends the code.
    const std::string path = dir.file("X.CWD");
    ASSERT_FALSE(CreateTable(path));
    // These two records take the places of the signs, which lookups skip; without them Q would not
    // be found.
    AppendEntry(MakeEntry("", "--"));
    AppendEntry(MakeEntry("", "--"));
    AppendEntry(MakeEntry("Q", kDot1 + "x-"));
    CodeEntry read;
    ReadEntry(read, 3);
    EXPECT_EQ(EntryCode(read), kDot1);
    EXPECT_EQ(Find(kDot1, ByCode), "Q");
    CloseTable();
    const auto bytes = test::ReadBytes(path);
    EXPECT_EQ(std::vector<unsigned char>(bytes.end() - 4, bytes.end()),
              (std::vector<unsigned char>{0x00, 0x00, 0xB0, 0xA0}));
}

TEST_F(DBEngineTest, ForeignNibblesEndTheCode) {
    const std::string path = dir.file("T.CWD");
    // In 0xAB0A0000 the zero nibble ends the code after dot and dash, although another dot
    // follows. In 0xAC000000 the nibble C, neither dot nor dash, ends it after one dot.
    test::WriteTable(path, 0xBABAB000, 0xABABA000, {{"A", 0xAB0A0000}, {"Z", 0xAC000000}});
    OpenOrFail(path);
    CodeEntry read;
    ReadEntry(read, 3);
    EXPECT_EQ(EntryCode(read), kDot1 + "-");
    EXPECT_EQ(read.Symbols[3], kDot) << "the nibble after the gap is still unpacked";
    EXPECT_EQ(Find(kDot1 + "-", ByCode), "A");
    EXPECT_EQ(Find("Z", ByCharacter), kDot1);
    ReadEntry(read, 1);
    EXPECT_EQ(EntryCharacter(read), "");
    EXPECT_EQ(EntryCode(read), "-" + kDot1 + "-" + kDot1 + "-");
}

struct LookupCase {
    const char* name;
    std::string key;
    std::int32_t direction;
    std::string expected;
};

TEST_F(DBEngineTest, Lookups) {
    const std::string path = dir.file("LATIN.CWD");
    // The signs share codes with entries; S appears twice.
    test::WriteTable(path, 0xAAA00000, 0xBBB00000,
                     {{"S", 0xAAA00000},
                      {"O", 0xBBB00000},
                      {"S", 0xBBBB0000},
                      {"\x83\x41", 0xABBA0000},
                      {"N", 0xBA000000},
                      {"T", 0xB0000000},
                      {"E", 0x00000000},
                      {"8", 0xAAAAAAAA}});
    OpenOrFail(path);
    // S is stored twice: asking for S gives the code of its first record, while asking for four
    // dashes still leads to S through the second. Empty keys find nothing, even though the signs
    // have no character and E has no code.
    const LookupCase cases[] = {
        {"T by character", "T", ByCharacter, "-"},
        {"three dashes by code", "---", ByCode, "O"},
        {"lower case s", "s", ByCharacter, ""},
        {"first of two S wins", "S", ByCharacter, kThreeDots},
        {"the other S's code still finds it", "----", ByCode, "S"},
        {"three dots find S, not the start sign", kThreeDots, ByCode, "S"},
        {"double-byte character", "\x83\x41", ByCharacter, kDot1 + "--" + kDot1},
        {"empty key by character", "", ByCharacter, ""},
        {"empty key by code", "", ByCode, ""},
        {"full stop for a dot", "...", ByCode, ""},
        {"nine dots", std::string(9, kDot), ByCode, ""},
        {"eight dots", std::string(8, kDot), ByCode, "8"},
        {"entry with an empty code", "E", ByCharacter, ""},
        {"other direction values act as by character", "N", 7, "-" + kDot1},
        {"a character is matched whole", "ST", ByCharacter, ""},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Find(c.key, c.direction), c.expected);
    }
}

TEST_F(DBEngineTest, SignsAreNeverFound) {
    const std::string path = dir.file("SIGNS.CWD");
    // The first sign is dot dash, the very code looked up below. Both signs are counted as
    // records, yet neither may answer a lookup.
    test::WriteTable(path, 0xAB000000, 0xBA000000, {});
    OpenOrFail(path);
    EXPECT_EQ(Find(kDot1 + "-", ByCode), "");
    EXPECT_EQ(Find("", ByCharacter), "");
    EXPECT_EQ(EntryCount(), 2);
}

TEST_F(DBEngineTest, ShortFilesHaveNoEntries) {
    // The first entry occupies bytes 16 to 23, so it is complete only at 24 bytes. At 23 bytes the
    // count is 23 / 8 = 2, just the signs, and the cut S must not be found.
    for (int size = 0; size <= 23; ++size) {
        SCOPED_TRACE(size);
        const std::string path = dir.file("SHORT" + std::to_string(size) + ".CWD");
        auto bytes = test::RecordBytes({{"", 0}, {"", 0}, {"S", 0xAAA00000}});
        bytes.resize(static_cast<std::size_t>(size));
        test::WriteBytes(path, bytes);
        OpenOrFail(path);
        EXPECT_EQ(EntryCount(), size / 8);
        EXPECT_EQ(Find("S", ByCharacter), "");
        EXPECT_EQ(Find(kThreeDots, ByCode), "");
        CloseTable();
    }
}

// Records are numbered from 1, so with three of them both 0 and 4 lie outside.
TEST_F(DBEngineTest, ReadingPastTheLastRecordRaisesAnError) {
    const std::string path = dir.file("T.CWD");
    test::WriteBytes(path, test::RecordBytes({{"", 0}, {"", 0}, {"S", 0xAAA00000}}));
    OpenOrFail(path);
    CodeEntry entry;
    EXPECT_NO_THROW(ReadEntry(entry, 3));
    EXPECT_THROW(ReadEntry(entry, 4), TableStreamError);
    EXPECT_THROW(ReadEntry(entry, 0), TableStreamError);
}

TEST_F(DBEngineTest, OverlongCharacterFieldStaysInsideTheRecord) {
    const std::string path = dir.file("ODD.CWD");
    // ABCD fills all 4 bytes and leaves no closing zero, so reading must stop at the field's end
    // and not run on into the code. An entry that is read keeps two characters, but a lookup by
    // code returns all three of XYZ.
    test::WriteTable(path, 0, 0, {{"ABCD", 0xA0000000}, {"XYZ", 0xB0000000}});
    OpenOrFail(path);
    CodeEntry entry;
    ReadEntry(entry, 3);
    EXPECT_EQ(EntryCharacter(entry), "AB");
    EXPECT_EQ(Find("AB", ByCharacter), "") << "a cut text must not match by accident";
    EXPECT_EQ(Find("-", ByCode), "XYZ");
}

TEST_F(DBEngineTest, OpenFailuresShowTheReadErrorAndHoldNothing) {
    const std::string readOnly = dir.file("RO.CWD");
    test::WriteTable(readOnly, 0, 0, {});
    ::chmod(readOnly.c_str(), 0444);
    std::filesystem::create_directory(dir.file("DIR.CWD"));
    // A table that may only be read is refused like a missing one, with the same message, so
    // opening requires write access.
    for (const std::string& path : {dir.file("MISSING.CWD"), readOnly, dir.file("DIR.CWD")}) {
        SCOPED_TRACE(path);
        recorder.messages.clear();
        EXPECT_TRUE(OpenTable(path));
        EXPECT_FALSE(TableIsOpen());
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_EQ(recorder.messages[0], (test::RecordedMessage{"ファイル読込エラー", "CWDataBase",
                                                               MessageIcon::Warning}));
    }
}

TEST_F(DBEngineTest, CreateFailureShowsTheCreationError) {
    EXPECT_TRUE(CreateTable(dir.file("no-such-folder/NEW.CWD")));
    EXPECT_FALSE(TableIsOpen());
    ASSERT_EQ(recorder.messages.size(), 1u);
    // The caption has a space in it here, unlike the "CWDataBase" used when opening fails, and the
    // comparison covers the caption too.
    EXPECT_EQ(recorder.messages[0],
              (test::RecordedMessage{"ファイル作成エラー", "CW DataBase", MessageIcon::Warning}));
}

TEST_F(DBEngineTest, AnOpenTableIsHeldAgainstEveryOtherOpener) {
    const std::string path = dir.file("HELD.CWD");
    test::WriteTable(path, 0, 0, {{"S", 0xAAA00000}});
    OpenOrFail(path);

    // Another opener in this process.
    CodeTableFile second;
    // The hold must also work between two table objects of one process, not just between
    // processes.
    EXPECT_FALSE(second.Open(path));
    EXPECT_FALSE(second.Create(path));
    EXPECT_EQ(test::ReadBytes(path).size(), 24u) << "a refused create must not truncate";

    // Another process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code, 1 if it could open the table. It leaves by _exit,
    // so that it runs neither the fixture's clean-up nor the rest of the test program.
    if (child == 0) {
        CodeTableFile other;
        ::_exit(other.Open(path) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process could open the held table";

    CloseTable();
    EXPECT_TRUE(second.Open(path)) << "closing releases the table";
}

TEST_F(DBEngineTest, CloseWithNoTableOpenDoesNothing) {
    CloseTable();
    EXPECT_FALSE(TableIsOpen());
    const std::string path = dir.file("T.CWD");
    ASSERT_FALSE(CreateTable(path));
    EXPECT_TRUE(TableIsOpen());
    CloseTable();
    CloseTable();
    EXPECT_FALSE(TableIsOpen());
}

TEST_F(DBEngineTest, CreateReplacesAnExistingFile) {
    const std::string path = dir.file("OLD.CWD");
    test::WriteTable(path, 0, 0, {{"S", 0xAAA00000}});
    ASSERT_FALSE(CreateTable(path));
    EXPECT_EQ(EntryCount(), 0);
}

// New records must not touch the old file until they are all written. A commit that fails has to
// leave the old bytes in place, close the table, name the file in its message and remove what it
// had written so far.
TEST_F(DBEngineTest, AFailedSaveKeepsTheOldTableAndSaysSo) {
    const std::string path = dir.file("ENGLISH.CWD");
    test::WriteTable(path, 0xBABAB000, 0xABABA000, {{"S", 0xAAA00000}});
    const auto old = test::ReadBytes(path);
    {
        test::FileSizeLimit fullDisk(4096);
        ASSERT_FALSE(CreateTable(path));
        // 1000 records of 8 bytes make 8000 bytes, well past the limit of 4096, so the table
        // cannot be written in full.
        for (int i = 0; i < 1000; ++i)
            AppendEntry(MakeEntry("A", kDot1 + "-"));
        EXPECT_TRUE(CommitTable());
    }
    EXPECT_FALSE(TableIsOpen());
    EXPECT_EQ(test::ReadBytes(path), old);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_NE(recorder.messages[0].text.find(path), std::string::npos);
    EXPECT_NE(recorder.messages[0].text.find("元の内容はそのまま"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no new file is left beside the table";

    // The editor's save reports the failure instead of its completion.
    EditorTable table;
    ASSERT_EQ(table.Register("S", kThreeDots), EditorTable::Outcome::Done);
    // Two signs and one entry need 24 bytes, so a limit of 8 makes this save fail as well.
    test::FileSizeLimit fullDisk(8);
    EXPECT_FALSE(table.Save(path, "-", "-"));
    EXPECT_EQ(test::ReadBytes(path), old);
}

TEST_F(DBEngineTest, AHeldTableIsNeverReplaced) {
    const std::string path = dir.file("HELD.CWD");
    test::WriteTable(path, 0, 0, {{"S", 0xAAA00000}});
    const auto old = test::ReadBytes(path);
    CodeTableFile holder;
    // The holder is a separate table object, so CreateTable meets a file in use and must refuse it
    // before changing a byte.
    ASSERT_TRUE(holder.Open(path));
    EXPECT_TRUE(CreateTable(path));
    EXPECT_EQ(TableOpenFailure(), TableFailure::InUse);
    EXPECT_EQ(test::ReadBytes(path), old);
}

// Lookups answer from memory while the table is open; the answers must be
// those of a scan of the file, the first record of a key winning, also for a
// file too large to be held (which is scanned).
TEST_F(DBEngineTest, LookupsMatchAScanOfTheFileInRecordOrder) {
    // Chosen for collisions: S and E share a code, S has two records, Y and X both read as dot
    // dash because Y's code ends at its gap, and Z and Q have no usable code at all.
    const std::vector<RawRecord> entries = {
        {"S", 0xAAA00000}, {"O", 0xBBB00000}, {"S", 0xBBBB0000},       {"E", 0xAAA00000},
        {"Z", 0},          {"Y", 0xAB0A0000}, {"X", 0xAB000000},       {"ABCD", 0xA0000000},
        {"", 0xB0000000},  {"Q", 0xCCCC0000}, {"\x83\x41", 0xABBA0000}};
    std::vector<std::string> keys = {"", "s", "W", "ABC", "ABCD", "ABCDE", kDot1, "-", "x"};
    for (const RawRecord& entry : entries) {
        keys.push_back(entry.character);
        CodeRecord record{};
        for (int i = 0; i < 4; ++i)
            record[4 + i] = static_cast<unsigned char>(entry.packed >> (8 * i));
        keys.push_back(CodeText(RecordCode(record)));
    }
    // The reference answer, a plain walk in record order where the first match wins. The empty key
    // is turned away first, since it would otherwise match the entry without a character, or Z by
    // its empty code.
    auto scan = [&](const std::string& key, std::int32_t direction) -> std::string {
        if (key.empty())
            return {};
        for (const RawRecord& entry : entries) {
            CodeRecord record{};
            std::copy(entry.character.begin(), entry.character.end(), record.begin());
            for (int i = 0; i < 4; ++i)
                record[4 + i] = static_cast<unsigned char>(entry.packed >> (8 * i));
            const std::string character = RecordCharacter(record);
            const std::string code = CodeText(RecordCode(record));
            if (direction == ByCode ? code == key : character == key)
                return direction == ByCode ? character : code;
        }
        return {};
    };
    const std::string small = dir.file("SMALL.CWD");
    const std::string large = dir.file("LARGE.CWD");
    test::WriteTable(small, 0xAAA00000, 0xBBB00000, entries);
    // Too large to be held, with more characters of 3 bytes than the index keeps.
    std::vector<RawRecord> padded = entries;
    // The scan does not see the padding, so the padding must never answer a tested key first. Its
    // characters begin with byte 1, which no key does, and its single-dot code already belongs to
    // ABCD further up.
    for (std::uint32_t i = 0; padded.size() < 270000; ++i)
        padded.push_back({std::string{'\x01', char(i >> 8), char(i | 1)}, 0xA0000000});
    test::WriteTable(large, 0xAAA00000, 0xBBB00000, padded);
    for (const std::string& path : {small, large}) {
        SCOPED_TRACE(path);
        OpenOrFail(path);
        for (const std::string& key : keys)
            for (std::int32_t direction : {ByCharacter, ByCode})
                EXPECT_EQ(Find(key, direction), scan(key, direction))
                    << "key " << key << " direction " << direction;
        // A record appended through the routines is found after the earlier ones.
        AppendEntry(MakeEntry("W", "--"));
        // S already has an earlier record, so this one must not change the answer for it.
        AppendEntry(MakeEntry("S", "--"));
        EXPECT_EQ(Find("W", ByCharacter), "--");
        EXPECT_EQ(Find("S", ByCharacter), kThreeDots);
        CloseTable();
    }
}

TEST_F(DBEngineTest, AnAppendAfterAnIncompleteRecordReadsWhatTheFileHolds) {
    const std::string path = dir.file("ODD.CWD");
    auto bytes = test::RecordBytes({{"", 0xA0000000}, {"", 0xB0000000}});
    bytes.insert(bytes.end(), {'K', 0, 0, 0});
    test::WriteBytes(path, bytes);
    OpenOrFail(path);
    // 20 bytes hold two whole records, and the 4 stray bytes are not counted. The append goes to
    // the very end, which makes 28 bytes and therefore three records.
    EXPECT_EQ(EntryCount(), 2);
    AppendEntry(MakeEntry("S", kThreeDots));
    EXPECT_EQ(EntryCount(), 3);
    CodeEntry read;
    ReadEntry(read, 3);
    // Record 3 is the 4 stray bytes and the first half of the new record.
    EXPECT_EQ(EntryCharacter(read), "K");
    // The code field now holds the character bytes of S, that is 0x00000053. Its highest nibble is
    // empty, so the code ends before it starts, and K has no code to give.
    EXPECT_EQ(EntryCode(read), "");
    EXPECT_EQ(Find("K", ByCharacter), "");
    CloseTable();
    EXPECT_EQ(test::ReadBytes(path).size(), 28u);
}

TEST_F(DBEngineTest, RecordsAreCountedInSixtyFourBits) {
    // Both counts are too large for a signed 32-bit number: 20 GiB / 8 is 2684354560. The second
    // also passes 2^32, where a count cut to 32 bits would come out as 10.
    const struct {
        std::uint64_t size;
        std::int64_t records;
    } cases[] = {{20ull << 30, 2684354560}, {(32ull << 30) + 80, 4294967306}};
    for (const auto& c : cases) {
        const std::string path = dir.file("SPARSE.CWD");
        // On the first round the file does not exist yet, so ENOENT is fine. Growing it with
        // truncate afterwards makes a sparse file that takes up hardly any disk space.
        ASSERT_EQ(::truncate(path.c_str(), 0) == 0 || errno == ENOENT, true);
        test::WriteBytes(path, {});
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        {
            // The inner block closes this table before the shared one is opened, because an open
            // table keeps out every other opener.
            CodeTableFile table;
            ASSERT_TRUE(table.Open(path));
            EXPECT_EQ(table.RecordCount(), c.records);
        }
        OpenOrFail(path);
        // EntryCount returns 32 bits and stops at the largest value instead of wrapping round.
        EXPECT_EQ(EntryCount(), std::numeric_limits<std::int32_t>::max());
        EXPECT_EQ(Find("S", ByCharacter), "") << "the holes are skipped, not read";
        CloseTable();
    }
    // The editor refuses a table larger than its grid could hold.
    EditorTable editor;
    EXPECT_FALSE(editor.Load(dir.file("SPARSE.CWD")));
    EXPECT_FALSE(TableIsOpen());
    ASSERT_FALSE(recorder.messages.empty());
    // A search with rfind from position 0 can match only at the start, so this tests how the
    // message begins.
    EXPECT_EQ(recorder.messages.back().text.rfind("ファイル読込エラー", 0), 0u);
}

} // namespace
