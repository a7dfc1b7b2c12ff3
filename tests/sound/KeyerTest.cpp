#include "KeyerLog.h"
#include "KeyerLibrary.h"

#include <gtest/gtest.h>

using namespace telvane;
using Lines = std::vector<std::string>;

namespace {

class KeyerTest : public ::testing::Test {
protected:
    void TearDown() override {
        while (unloadKeyer()) {
        }
        setKeyerLibraryName(QString());
    }
};

TEST_F(KeyerTest, AKeyingRunDrivesTheLibraryInOrder) {
    test::KeyerLog log;
    ASSERT_TRUE(loadKeyer());
    ASSERT_EQ(usbif4cwOpen(0), 0);
    for (int element = 0; element < 2; ++element) {
        usbif4cwWriteData(0, kKeyDownData);
        usbif4cwClose();
        usbif4cwOpen(0);
    }
    usbif4cwClose();
    EXPECT_TRUE(unloadKeyer());
    EXPECT_EQ(log.lines(), (Lines{"load", "open 0", "write 0 254", "close", "open 0", "write 0 254",
                                  "close", "open 0", "close", "free"}));
}

TEST_F(KeyerTest, LoadsAreCountedSoANestedRunLeavesTheOuterOneBound) {
    test::KeyerLog log;
    ASSERT_TRUE(loadKeyer());
    usbif4cwOpen(0);
    ASSERT_TRUE(loadKeyer());
    usbif4cwOpen(0);
    usbif4cwClose();
    unloadKeyer();
    usbif4cwWriteData(0, kKeyDownData); // the outer load still holds the library
    usbif4cwClose();
    unloadKeyer();
    usbif4cwWriteData(0, kKeyDownData); // nothing is bound now: no call
    EXPECT_EQ(log.lines(), (Lines{"load", "open 0", "load", "open 0", "close", "free",
                                  "write 0 254", "close", "free"}));
}

TEST_F(KeyerTest, TheOpenResultIsPassedOn) {
    test::KeyerLog log("3");
    ASSERT_TRUE(loadKeyer());
    EXPECT_EQ(usbif4cwOpen(0), 3);
}

TEST_F(KeyerTest, AMissingLibraryOrEntryPointIsALoadFailure) {
    for (const char* name : {"usbif4cw-missing", "usbif4cw_nowrite"}) {
        SCOPED_TRACE(name);
        test::KeyerLog log;
        setKeyerLibraryName(QString::fromLatin1(name));
        EXPECT_FALSE(loadKeyer());
        EXPECT_FALSE(unloadKeyer()) << "nothing stays loaded";
        EXPECT_EQ(usbif4cwOpen(0), -1);
        usbif4cwWriteData(0, kKeyDownData);
        usbif4cwClose();
        EXPECT_EQ(log.lines(), Lines{});
    }
}

} // namespace
