// corvel-dspctl read: read the unit's whole current configuration back and
// save it as a scene profile, or with --whole everything the unit holds as a
// whole-configuration profile.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/log.h"
#include "cli/cli_command.h"
#include "cli/profile_kind.h"
#include "cli/progress_line.h"
#include "cli/unit_session.h"
#include "control/controller_model.h"
#include "control/handshake.h"
#include "control/read_back.h"
#include "control/whole_read.h"
#include "device/device_link.h"
#include "presets/profile_codec.h"

namespace {

constexpr const char* kReadUsage =
    "read [--unit=hid|sim|unix:PATH] FILE.spf  read the unit's current configuration back\n"
    "      and write it as a scene profile (not under a .wpf name: exit 2). Exit codes as info (0 ok, 2 bad arguments,\n"
    "      3 no unit, 4 no handshake answer, 5 another model, 6 boot-loader mode),\n"
    "      7 the file cannot be written. A unit that goes away or leaves a request\n"
    "      unanswered exits with 3 and nothing is written\n"
    "  read --whole [--scene-settle-ms=MS] [--unit=...] FILE.wpf  read the ten stored\n"
    "      scenes, their names and the current configuration and write them as a\n"
    "      whole-configuration profile (not under a .spf name: exit 2), with a line of\n"
    "      progress on stderr. MS: how long the unit is given to switch to each stored\n"
    "      scene before it is read (default 1000). Exit codes as read";

// "--scene-settle-ms=MS": 0 to 60000.
bool ParseSettle(const char* text, int& ms) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > 60000) return false;
    ms = int(v);
    return true;
}

int RunRead(int argc, char** argv) {
    std::string path;
    bool whole = false;
    bool settleGiven = false;
    Timing timing;  // the waits as shipped, for this process's one link
    const int parsed = ParseFileArguments("read", kReadUsage, argc, argv, path, [&](const char* a) {
        if (std::strcmp(a, "--whole") == 0) {
            whole = true;
            return true;
        }
        if (std::strncmp(a, "--scene-settle-ms=", 18) != 0) return false;
        settleGiven = true;
        return ParseSettle(a + 18, timing.sceneSettleMs);
    });
    if (parsed >= 0) return parsed;
    if (settleGiven && !whole) {
        std::fprintf(stderr, "corvel-dspctl read: --scene-settle-ms goes with --whole\n");
        return kExitBadArguments;
    }
    // "write" takes a file for what its name says: a .spf name never holds a
    // whole configuration, nor a .wpf name a scene profile.
    if (whole && ProfileKindOfName(path) == ProfileKind::Scene) {
        std::fprintf(stderr,
                     "corvel-dspctl read: %s names a scene profile; a whole configuration is "
                     "written as .wpf\n",
                     path.c_str());
        return kExitBadArguments;
    }
    if (!whole && ProfileKindOfName(path) == ProfileKind::Whole) {
        std::fprintf(stderr,
                     "corvel-dspctl read: %s names a whole configuration; read it with --whole, "
                     "or name a scene profile .spf\n",
                     path.c_str());
        return kExitBadArguments;
    }

    UnitReadBack reader;
    ControllerModel model;
    UnitReadResult result;
    std::unique_ptr<DeviceLink> link;
    int code = kExitOk;
    if (whole) {
        // The desktop saves from a unit it has already greeted and judged.
        code = ConnectUnit("read", argc, argv, reader.MakeSink(), timing, link);
        if (code != kExitOk) return code;
        ProgressLine progress(stderr, "reading");
        result = ReadWholeUnitInto(reader, *link, model,
                                   [&](int done, int total) { progress.Step(done, total); });
        progress.End();
    } else {
        link = OpenUnit("read", argc, argv, reader.MakeSink(), timing, &code);
        if (!link) return code;
        link->DisableQueue();
        result = reader.Run(*link, model);
    }
    const HandshakeReport& hs = result.handshake;
    link->CloseHIDDevice(true);
    code = UnitReadExitCode(result);
    if (code != kExitOk) {
        // Only a complete read is the unit's configuration: nothing is written.
        const RequestTally& t = result.readBack.tally;
        if (result.readBack.unitLost)
            std::fprintf(stderr, "corvel-dspctl read: the unit went away during the read\n");
        else if (hs.outcome != HandshakeOutcome::Ok)
            SayHandshakeRefusal("read", hs, *link);
        else
            std::fprintf(stderr,
                         "corvel-dspctl read: the unit answered %d of %d requests; nothing "
                         "written\n",
                         t.answered, t.requested);
        return code;
    }
    if (result.dspSwitchedOff)
        std::fprintf(stderr, "corvel-dspctl read: the unit reports its DSP switched off\n");

    const ProfileWriteResult written =
        whole ? WriteWholeProfileFile(model.current, model.stored, model.sceneNames, path)
              : WriteSceneProfileFile(model.current, path);
    if (written != ProfileWriteResult::Ok) {
        std::fprintf(stderr, "corvel-dspctl read: cannot write %s\n", path.c_str());
        return kExitCannotWrite;
    }
    std::printf("Model: %d\nFirmware: %d.%02d\nWritten: %s\n", hs.model, hs.master, hs.slave,
                path.c_str());
    return kExitOk;
}

}  // namespace

CORVEL_CLI_COMMAND(read, "read", kReadUsage, RunRead);
