#pragma once

// Every wait the program makes, in one place. Production code reads them
// through Timing(); tests shorten them with SetTiming() before they start any
// thread, so that no test sleeps for seconds.
struct TimingValues {
    int replyMs = 10000;           // a report after a command
    int flashMs = 20000;           // scene save, read and delete in the unit's flash
    int factoryDefaultMs = 30000;  // the unit's factory default
    int writeFlagMs = 2000;        // waiting for another thread's frame write
    int rebootMs = 8000;           // the unit restarting after an upgrade step
    int workerShortMs = 1000;      // short worker pauses (read-back settle time)
    int workerLongMs = 20000;      // long worker waits (queue drain)
    int dragThrottleMs = 500;      // at most one EQ command per this while dragging
    int queuePollMs = 5;           // the queue thread's idle poll
    int mainVolumeTimerMs = 1000;  // main-volume refresh timer period
    int socketHelloMs = 2000;      // a socket unit's greeting after connecting
    int unitWatchMs = 500;         // looking for a socket unit's return while it is away
    int queueDrainPollMs = 100;    // a worker checking whether the command queue has drained
};

const TimingValues& Timing();
void SetTiming(const TimingValues& values);

// Monotonic milliseconds, the one clock every elapsed-time test uses.
long long TickMs();
