// Input reports from the unit: the bytes, cut into 64-byte reports as the
// link reads them, go through the reply parser, the decoders (into a sink that
// keeps every record) and the rules that apply the records to the
// controller's model, as a connected unit's replies do.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "control/controller_model.h"
#include "control/report_apply.h"
#include "device/catalogue.h"
#include "device/decoders.h"
#include "device/rx_parser.h"

namespace {

constexpr size_t kInReport = 64;

// The link's dispatch on the frame type.
void Decode(uint8_t length, uint8_t type, const uint8_t* payload, LinkStatus& status,
            const Sink& sink) {
    switch (type) {
        case CMD_DSP:
            dsp_ack_process(length, payload, status, sink);
            break;
        case CMD_FLASH:
            flash_ack_process(length, payload, status, sink);
            break;
        case CMD_MCU:
            mcu_ack_process(length, payload, status, sink);
            break;
        case CMD_KTV:
            ktv_ack_process(length, payload, status, sink);
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RxParser parser;
    LinkStatus status;
    std::vector<Posted> posts;
    const Sink sink = [&posts](Posted p) { posts.push_back(std::move(p)); };
    ControllerModel model;
    for (size_t at = 0; at < size; at += kInReport) {
        const size_t n = std::min(kInReport, size - at);
        for (size_t i = 0; i < n; ++i) parser.push_byte(data[at + i]);
        parser.drain([] { return true; },
                     [&](uint8_t length, uint8_t type, const uint8_t* payload) {
                         Decode(length, type, payload, status, sink);
                     });
        const bool normal = status.mcu_is_normal_mode.load() == 1;
        for (const Posted& p : posts) ApplyReport(model, p, normal);
        posts.clear();
    }
    return 0;
}
