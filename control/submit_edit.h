#pragma once

#include "control/edit_result.h"
#include "device/device_link.h"

// Hands an edit's commands to the link in order, each with its send-now flag.
inline void SubmitEdit(DeviceLink& link, const EditResult& edit) {
    for (const Outgoing& o : edit.commands) link.Submit(o.command, o.sendNow);
}
