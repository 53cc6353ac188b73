#include "base/timing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(Timing, DefaultsAreTheUnitsWaits) {
    const Timing defaults;
    EXPECT_EQ(defaults.replyMs, 10000);
    EXPECT_EQ(defaults.flashMs, 20000);
    EXPECT_EQ(defaults.writeFlagMs, 2000);
    EXPECT_EQ(defaults.rebootMs, 8000);
    EXPECT_EQ(defaults.workerShortMs, 1000);
    EXPECT_EQ(defaults.workerLongMs, 20000);
    EXPECT_EQ(defaults.dragThrottleMs, 500);
}

TEST(Timing, TickIsMonotonicMilliseconds) {
    const long long t0 = TickMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const long long t1 = TickMs();
    EXPECT_GE(t1 - t0, 20);
    EXPECT_LT(t1 - t0, 5000);  // milliseconds, not micro- or nanoseconds
    long long last = t1;
    for (int i = 0; i < 1000; ++i) {
        const long long now = TickMs();
        ASSERT_GE(now, last);
        last = now;
    }
}

}  // namespace
