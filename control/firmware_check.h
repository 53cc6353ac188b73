#pragma once

// The unit's firmware against the one built into this program (1.20).
enum class FirmwareVerdict {
    Nothing,      // equal, or older while "noForceUpdate.ini" is present
    ForceUpdate,  // older: post WM_FORCE_UPDATE
    Newer,        // newer: post WM_DSP_FW_NEWER
};

FirmwareVerdict CompareFirmware(int unitMain, int unitSub, bool noForceUpdateMarker);
