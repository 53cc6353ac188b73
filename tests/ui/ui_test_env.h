#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <string>

#include "device/sink.h"

namespace uitest {

// The one QApplication of the test program (offscreen when nothing else is
// asked for).
void EnsureApp();

// Runs the skin packer on a folder; the archive bytes, empty on failure.
QByteArray Pack(const QString& folder, const std::string& password);

// The fixture skin (tests/ui/fixtures) packed once, loaded, its two
// languages registered and English current.
void UseFixtureSkin();
inline constexpr const char* kFixturePassword = "fixture-pass-42";

// A record that counts its live instances, to prove who frees it.
struct CountedRecord : Record {
    explicit CountedRecord(int v) : value(v) { ++live; }
    ~CountedRecord() override { --live; }
    int value;
    static std::atomic<int> live;
};

}  // namespace uitest
