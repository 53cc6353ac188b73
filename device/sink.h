#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// Decoders never touch windows: each notification goes, owned, to a sink the
// owner injects. The app binds it to ui::post, tests to a recorder.

enum class Target : uint8_t {
    Main,    // main window: DSP, MCU, scene-name, karaoke values
    Scene,   // scene window: save/delete acknowledgements, current scene id
    Noise,   // input noise and threshold windows
    Memory,  // memory read/write window
    Upgrade, // upgrade windows
};

// Window message numbers carried with a notification.
enum : uint32_t {
    WM_MENU_CLICK = 1027,
    WM_READ_DSP_VALUE = 1234,
    WM_READ_MCU_VALUE = 1235,
    WM_READ_SENCE_VALUE = 1237,
    WM_SCENE_DELETED = 1238,
    WM_DEVICE_ABNORMAL = 1239,
    WM_DEVICE_REBOOT = 1240,
    WM_CONNECT_FAIL = 1242,
    WM_CONNECTED = 1243,
    WM_DISCONNECTED = 1245,
    WM_READ_KTV_VALUE = 1246,
    WM_FORCE_UPDATE = 1248,
    WM_READ_MEM_VALUE = 1249,
    WM_SCENE_ID = 1250,
    WM_DSP_FW_NEWER = 1251,
    WM_SHOW_LOADING = 1274,
    WM_HIDE_LOADING = 1275,
};

// Base of every record a decoder posts; the receiver owns it.
struct Record {
    virtual ~Record() = default;
};

struct Posted {
    Target target = Target::Main;
    uint32_t msg = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;             // a plain value, when there is no record
    std::unique_ptr<Record> record;  // the record, when there is one
};

using Sink = std::function<void(Posted)>;
