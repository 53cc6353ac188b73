#pragma once

// Every wait the program makes, in one place. A process makes one Timing at
// start and hands it to what waits: DeviceLink, SocketPort, the window and its
// controller take it at construction and keep their own copy. Tests pass a
// shortened one, so that no test sleeps for seconds.
struct Timing {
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
    int sceneSettleMs = 1000;      // after asking the unit to answer from a stored scene
    int wholePushSettleMs = 200;   // after the last command of a whole-configuration push
    int wholePushCloseMs = 20000;  // the unit writing its flash after a whole push
};

// Monotonic milliseconds, the one clock every elapsed-time test uses.
long long TickMs();
