/*
 * Checks which calls reach the keying library through KeyerLibrary, and in what order. The tests
 * attach a KeyerLog to the fixture's keyer, drive load, open, write, close and unload, and compare
 * the logged lines or the return values. Calls made while nothing is loaded must leave no line.
 */
#include "platform/usbkeyer/KeyerLibrary.h"
#include "tests/support/KeyerLog.h"

#include <gtest/gtest.h>

using namespace telvane;
using Lines = std::vector<std::string>;

namespace {

class KeyerTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Loads are counted, so a test may leave several behind; the loop ends at the first false,
        // when nothing is loaded.
        while (keyer.unload()) {
        }
    }
    KeyerLibrary keyer;
};

TEST_F(KeyerTest, AKeyingRunDrivesTheLibraryInOrder) {
    test::KeyerLog log(keyer);
    ASSERT_TRUE(keyer.load());
    ASSERT_EQ(keyer.open(0), 0);
    for (int element = 0; element < 2; ++element) {
        keyer.writeData(0, kKeyDownData);
        keyer.close();
        keyer.open(0);
    }
    keyer.close();
    EXPECT_TRUE(keyer.unload());
    EXPECT_EQ(log.lines(), (Lines{"load", "open 0", "write 0 254", "close", "open 0", "write 0 254",
                                  "close", "open 0", "close", "free"}));
}

TEST_F(KeyerTest, LoadsAreCountedSoANestedRunLeavesTheOuterOneBound) {
    test::KeyerLog log(keyer);
    ASSERT_TRUE(keyer.load());
    keyer.open(0);
    ASSERT_TRUE(keyer.load());
    keyer.open(0);
    keyer.close();
    keyer.unload();
    keyer.writeData(0, kKeyDownData); // the outer load still holds the library
    keyer.close();
    keyer.unload();
    keyer.writeData(0, kKeyDownData); // nothing is bound now: no call
    EXPECT_EQ(log.lines(), (Lines{"load", "open 0", "load", "open 0", "close", "free",
                                  "write 0 254", "close", "free"}));
}

TEST_F(KeyerTest, TheOpenResultIsPassedOn) {
    test::KeyerLog log(keyer, "3");
    ASSERT_TRUE(keyer.load());
    EXPECT_EQ(keyer.open(0), 3);
}

TEST_F(KeyerTest, AMissingLibraryOrEntryPointIsALoadFailure) {
    // Either way the load fails as a whole: open gives -1, and write and close reach nothing.
    for (const char* name : {"usbif4cw-missing", "usbif4cw_nowrite"}) {
        SCOPED_TRACE(name);
        test::KeyerLog log(keyer);
        keyer.setLibraryName(QString::fromLatin1(name));
        EXPECT_FALSE(keyer.load());
        EXPECT_FALSE(keyer.unload()) << "nothing stays loaded";
        EXPECT_EQ(keyer.open(0), -1);
        keyer.writeData(0, kKeyDownData);
        keyer.close();
        EXPECT_EQ(log.lines(), Lines{});
    }
}

} // namespace
