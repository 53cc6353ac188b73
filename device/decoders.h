#pragma once

#include <atomic>
#include <cstdint>

#include "device/sink.h"

// State of the link that the unit's replies change (handshake, boot loader,
// upgrade acknowledgements). Written by the decoders on whichever thread read
// the reply; read by the controller.
struct LinkStatus {
    std::atomic<int32_t> model{-1};
    std::atomic<uint8_t> mcu_is_normal_mode{0};
    std::atomic<uint8_t> bootloader_version{0};
    std::atomic<int32_t> sys_upg_status{0};  // upgrade state driven by acknowledgements
};

// One decoder per packet type. `length` is the frame's L, `payload` its L-1
// bytes (subcmd, op, data...). Records go to `sink`, owned.
void dsp_ack_process(uint8_t length, const uint8_t* payload, LinkStatus& status, const Sink& sink);
void flash_ack_process(uint8_t length, const uint8_t* payload, LinkStatus& status, const Sink& sink);
void mcu_ack_process(uint8_t length, const uint8_t* payload, LinkStatus& status, const Sink& sink);
void ktv_ack_process(uint8_t length, const uint8_t* payload, LinkStatus& status, const Sink& sink);
