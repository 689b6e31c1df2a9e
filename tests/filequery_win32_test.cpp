// Which identities Windows tells are one file: the file index decides,
// whatever the volume serial numbers, as wine gives one file the serial 0
// or that of the drive letter its path went through.
#include <gtest/gtest.h>

#include "filequery_win32.hpp"

namespace {

TEST(SameFileIndex, TheIndexDecidesWhateverTheSerial)
{
    struct Case {
        const char* what;
        FileId a, b;
        bool same;
    };
    const Case cases[] = {
        {"one volume, one index", {0x1234ABCD, 42}, {0x1234ABCD, 42}, true},
        // A standard output that wine answers with the volume serial 0.
        {"standard output with serial 0", {0, 42}, {0x1234ABCD, 42}, true},
        {"the output with serial 0", {0x1234ABCD, 42}, {0, 42}, true},
        // One file through C: and Z: under wine.
        {"two serials, one index", {0x1234ABCD, 42}, {0x5678EF01, 42}, true},
        {"one volume, two indexes", {0x1234ABCD, 42}, {0x1234ABCD, 43}, false},
        {"serial 0, two indexes", {0, 42}, {0x1234ABCD, 43}, false},
        {"indexes that differ in the high half", {1, 42}, {1, 42 | 1ULL << 32}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SameFileIndex(c.a, c.b), c.same);
        EXPECT_EQ(SameFileIndex(c.b, c.a), c.same);
    }
}

}  // namespace
