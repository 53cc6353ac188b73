#include "control/firmware_check.h"

#include "base/identity.h"

FirmwareVerdict CompareFirmware(int unitMain, int unitSub, bool noForceUpdateMarker) {
    if (unitMain == kInnerFwMain && unitSub == kInnerFwSub) return FirmwareVerdict::Nothing;
    const bool older =
        unitMain < kInnerFwMain || (unitMain == kInnerFwMain && unitSub < kInnerFwSub);
    if (older) return noForceUpdateMarker ? FirmwareVerdict::Nothing : FirmwareVerdict::ForceUpdate;
    return FirmwareVerdict::Newer;
}
