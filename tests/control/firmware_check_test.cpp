#include <gtest/gtest.h>

#include "control/firmware_check.h"

namespace {

struct FirmwareCase {
    int main, sub;
    bool marker;
    FirmwareVerdict expected;
};

TEST(FirmwareCheck, UnitAgainstBuiltIn120) {
    const FirmwareCase cases[] = {
        {1, 20, false, FirmwareVerdict::Nothing},     {1, 20, true, FirmwareVerdict::Nothing},
        {1, 19, false, FirmwareVerdict::ForceUpdate}, {1, 19, true, FirmwareVerdict::Nothing},
        {0, 30, false, FirmwareVerdict::ForceUpdate}, {0, 30, true, FirmwareVerdict::Nothing},
        {0, 99, false, FirmwareVerdict::ForceUpdate},  // main decides before sub
        {1, 21, false, FirmwareVerdict::Newer},       {1, 21, true, FirmwareVerdict::Newer},
        {2, 0, false, FirmwareVerdict::Newer},        {2, 0, true, FirmwareVerdict::Newer},
    };
    for (const FirmwareCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.main << "." << c.sub << " marker " << c.marker);
        EXPECT_EQ(CompareFirmware(c.main, c.sub, c.marker), c.expected);
    }
}

}  // namespace
