#include "base/timing.h"

#include <chrono>

namespace {
TimingValues g_timing;
}

const TimingValues& Timing() { return g_timing; }

void SetTiming(const TimingValues& values) { g_timing = values; }

long long TickMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
