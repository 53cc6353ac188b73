// corvel-dspctl info: identify the attached unit.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "base/log.h"
#include "cli/cli_command.h"
#include "cli/unit_session.h"
#include "control/handshake.h"
#include "device/device_link.h"
#include "device/records.h"

namespace {

constexpr const char* kInfoUsage =
    "info [--unit=hid|sim|unix:PATH]  identify the unit: strings, model, firmware, mode\n"
    "      (unit: --unit, else $CORVEL_DSP_UNIT, else hid). Exit codes: 0 a model 89 unit\n"
    "      in normal mode, 2 bad arguments, 3 no unit (or it went away), 4 no handshake\n"
    "      answer, 5 another model, 6 unit in boot-loader mode";

int RunInfo(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: corvel-dspctl %s\n", kInfoUsage);
            return kExitOk;
        }
        if (std::strncmp(argv[i], "--unit=", 7) != 0) {
            std::fprintf(stderr, "corvel-dspctl info: unknown argument '%s'\n", argv[i]);
            return kExitBadArguments;
        }
    }
    const Timing timing;  // the waits as shipped, for this process's one link
    auto watch = std::make_shared<HandshakeWatch>();
    int opened = kExitOk;
    const std::unique_ptr<DeviceLink> unit = OpenUnit(
        "info", argc, argv, [watch](Posted p) { watch->Observe(p); }, timing, &opened);
    if (!unit) return opened;
    DeviceLink& link = *unit;
    std::printf("Manufacturer: %s\n", WideToUtf8(link.manufacturer()).c_str());
    std::printf("Product: %s\n", WideToUtf8(link.product()).c_str());
    std::printf("Serial number: %s\n", WideToUtf8(link.serial_number()).c_str());
    std::printf("Indexed string 1: %s\n", WideToUtf8(link.indexed_string1()).c_str());

    const HandshakeReport hs = RunHandshake(link, *watch);
    // A failed exchange closes the link: the unit went away under the handshake.
    const bool gone = !link.IsConnected();
    switch (hs.outcome) {
        case HandshakeOutcome::NoAnswer:
            if (gone)
                std::fprintf(stderr, "corvel-dspctl info: the unit went away\n");
            else
                std::fprintf(stderr, "corvel-dspctl info: the unit did not answer the handshake\n");
            break;
        case HandshakeOutcome::BootLoader:
            std::printf("Mode: boot loader\n");
            std::fprintf(stderr, "corvel-dspctl info: the unit is in boot-loader mode\n");
            break;
        case HandshakeOutcome::Ok:
        case HandshakeOutcome::OtherModel:
            std::printf("Model: %d\n", hs.model);
            std::printf("Firmware: %d.%02d\n", hs.master, hs.slave);
            std::printf("Mode: normal\n");
            if (hs.outcome == HandshakeOutcome::OtherModel)
                std::fprintf(stderr, "corvel-dspctl info: the unit is model %d, not %d\n", hs.model,
                             int(link.pc_model_id));
            break;
    }
    const int code = hs.outcome == HandshakeOutcome::NoAnswer && gone
                         ? int(kExitNoUnit)
                         : HandshakeExitCode(hs.outcome);
    link.CloseHIDDevice(true);
    return code;
}

}  // namespace

CORVEL_CLI_COMMAND(info, "info", kInfoUsage, RunInfo);
