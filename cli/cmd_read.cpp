// corvel-dspctl read: read the unit's whole current configuration back and
// save it as a scene profile.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/log.h"
#include "cli/cli_command.h"
#include "control/controller_model.h"
#include "control/handshake.h"
#include "control/read_back.h"
#include "device/device_link.h"
#include "presets/profile_codec.h"
#include "units/unit_select.h"

namespace {

enum ReadExit {
    kReadOk = 0,
    kReadBadArguments = 2,
    kReadNoUnit = 3,
    kReadCannotWrite = 7,
};

constexpr const char* kReadUsage =
    "read [--unit=hid|sim|unix:PATH] FILE.spf  read the unit's current configuration back\n"
    "      and write it as a scene profile. Exit codes as info (0 ok, 2 bad arguments,\n"
    "      3 no unit, 4 no handshake answer, 5 another model, 6 boot-loader mode),\n"
    "      7 the file cannot be written. A unit that goes away or leaves a request\n"
    "      unanswered exits with 3 and nothing is written";

int RunRead(int argc, char** argv) {
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: corvel-dspctl %s\n", kReadUsage);
            return kReadOk;
        }
        if (std::strncmp(argv[i], "--unit=", 7) == 0) continue;
        if (argv[i][0] == '-' || !path.empty()) {
            std::fprintf(stderr, "corvel-dspctl read: unexpected argument '%s'\n", argv[i]);
            return kReadBadArguments;
        }
        path = argv[i];
    }
    if (path.empty()) {
        std::fprintf(stderr, "corvel-dspctl read: no file given\nusage: corvel-dspctl %s\n",
                     kReadUsage);
        return kReadBadArguments;
    }
    const std::string spec = UnitSpecFromArgs(argc, argv);
    const Timing timing;  // the waits as shipped, for this process's one link
    std::string error;
    std::unique_ptr<HidPort> port = MakeUnitPort(spec, timing, &error);
    if (!port) {
        std::fprintf(stderr, "corvel-dspctl read: %s\n", error.c_str());
        return kReadBadArguments;
    }

    UnitReadBack reader;
    DeviceLink link(std::move(port), reader.MakeSink(), timing);
    if (!link.OpenHIDDevice()) {
        std::fprintf(stderr, "corvel-dspctl read: no unit found (%s)\n", spec.c_str());
        return kReadNoUnit;
    }
    link.DisableQueue();

    ControllerModel model;
    const UnitReadResult result = reader.Run(link, model);
    const HandshakeReport& hs = result.handshake;
    link.CloseHIDDevice(true);
    const int code = UnitReadExitCode(result);
    if (code != kReadOk) {
        // Only a complete read is the unit's configuration: nothing is written.
        const RequestTally& t = result.readBack.tally;
        if (result.readBack.unitLost)
            std::fprintf(stderr, "corvel-dspctl read: the unit went away during the read\n");
        else if (hs.outcome == HandshakeOutcome::NoAnswer)
            std::fprintf(stderr, "corvel-dspctl read: the unit did not answer the handshake\n");
        else if (hs.outcome == HandshakeOutcome::BootLoader)
            std::fprintf(stderr, "corvel-dspctl read: the unit is in boot-loader mode\n");
        else if (hs.outcome == HandshakeOutcome::OtherModel)
            std::fprintf(stderr, "corvel-dspctl read: the unit is model %d, not %d\n", hs.model,
                         int(link.pc_model_id));
        else
            std::fprintf(stderr,
                         "corvel-dspctl read: the unit answered %d of %d requests; nothing "
                         "written\n",
                         t.answered, t.requested);
        return code;
    }
    if (result.dspSwitchedOff)
        std::fprintf(stderr, "corvel-dspctl read: the unit reports its DSP switched off\n");

    if (WriteSceneProfileFile(model.current, path) != ProfileWriteResult::Ok) {
        std::fprintf(stderr, "corvel-dspctl read: cannot write %s\n", path.c_str());
        return kReadCannotWrite;
    }
    std::printf("Model: %d\nFirmware: %d.%02d\nWritten: %s\n", hs.model, hs.master, hs.slave,
                path.c_str());
    return kReadOk;
}

}  // namespace

CORVEL_CLI_COMMAND(read, "read", kReadUsage, RunRead);
