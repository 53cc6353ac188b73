#include "base/marker.h"

#include <sys/stat.h>
#include <unistd.h>

#include "tests/base/temp_cwd.h"

namespace {

using MarkerTest = TempCwdTest;

TEST_F(MarkerTest, PresentOnlyInTheCurrentDirectory) {
    EXPECT_FALSE(MarkerPresent(kMarkerDebug));
    WriteFile(dir_ / kMarkerDebug, "");
    EXPECT_TRUE(MarkerPresent(kMarkerDebug));
    EXPECT_FALSE(MarkerPresent(kMarkerNoForceUpdate));

    // The same file seen from another current directory does not count.
    std::filesystem::create_directory(dir_ / "other");
    std::filesystem::current_path(dir_ / "other");
    EXPECT_FALSE(MarkerPresent(kMarkerDebug));
}

TEST_F(MarkerTest, UnreadableFileStillCounts) {
    WriteFile(dir_ / kMarkerSaveLog, "");
    chmod((dir_ / kMarkerSaveLog).c_str(), 0);
    EXPECT_TRUE(MarkerPresent(kMarkerSaveLog));
}

TEST_F(MarkerTest, PermissionDeniedOnTheWayCountsAsPresent) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions are not enforced for root";
    std::filesystem::create_directory(dir_ / "locked");
    chmod((dir_ / "locked").c_str(), 0);
    EXPECT_TRUE(MarkerPresent("locked/anything.ini"));
    EXPECT_FALSE(MarkerPresent("missing/anything.ini"));
}

}  // namespace
