// corvel-dspctl write: push a scene or whole-configuration profile to the
// unit, exactly as the desktop loads one.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/identity.h"
#include "cli/cli_command.h"
#include "cli/profile_kind.h"
#include "cli/progress_line.h"
#include "cli/unit_session.h"
#include "control/controller_model.h"
#include "control/profile_push.h"
#include "control/read_back.h"
#include "device/device_link.h"
#include "presets/profile_reader.h"

namespace {

constexpr const char* kWriteUsage =
    "write [--unit=hid|sim|unix:PATH] FILE.spf|FILE.wpf  push a profile to the unit, as the\n"
    "      desktop loads one: a scene profile (.spf) becomes the current configuration,\n"
    "      routed from the input source the unit has selected; a whole configuration\n"
    "      (.wpf) becomes the ten stored scenes with their names, then the current\n"
    "      configuration. The extension (any case) says which; any other is refused.\n"
    "      A line of progress on stderr. Exit codes: 0 every command answered, 2 bad\n"
    "      arguments or extension, 3 no unit, or it went away or left a command\n"
    "      unanswered, 4 no handshake answer, 5 another model, 6 boot-loader mode,\n"
    "      8 the file cannot be read, 9 not a valid profile (not JSON, keys missing or\n"
    "      misshaped, values out of range), 10 a profile for another model. Nothing is\n"
    "      sent for 2, 8, 9 and 10, nothing pushed for 4, 5 and 6";

// Why a file that could not be read whole was not.
std::string WhyUnreadable(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return "cannot be read";
}

// Says why the file was refused; returns the exit code.
int SayProfileRefusal(ProfileKind kind, ProfileReadResult result, const std::string& path) {
    const char* what = kind == ProfileKind::Scene ? "scene profile" : "whole-configuration profile";
    const char* why = nullptr;
    switch (result) {
        case ProfileReadResult::Ok:
            return kExitOk;
        case ProfileReadResult::CannotOpen:
            std::fprintf(stderr, "corvel-dspctl write: cannot read %s (%s)\n", path.c_str(),
                         WhyUnreadable(path).c_str());
            return kExitCannotRead;
        case ProfileReadResult::WrongModel:
            std::fprintf(stderr,
                         "corvel-dspctl write: %s is a profile for another model, not %s (%d)\n",
                         path.c_str(), kModelName, kModelNumber);
            return kExitProfileOtherModel;
        case ProfileReadResult::NotJson:
            why = "not JSON";
            break;
        case ProfileReadResult::NoModel:
            why = "no model number";
            break;
        case ProfileReadResult::Malformed:
            why = "a key is missing or misshaped";
            break;
        case ProfileReadResult::OutOfRange:
            why = "a value is out of range";
            break;
    }
    std::fprintf(stderr, "corvel-dspctl write: %s is not a valid %s: %s\n", path.c_str(), what,
                 why);
    return kExitNotAProfile;
}

// The scene push routes the unit's selected source, which a scene profile
// does not carry: ask the unit and apply its report to `model`.
int LearnSource(DeviceLink& link, UnitReadBack& reader, ControllerModel& model) {
    ReadBackResult asked;
    asked.tally.Ask(link, [&] { return link.Get_Source(); });
    asked.unitLost = asked.tally.unitLost;
    asked.outcome =
        asked.tally.Complete() ? ReadBackOutcome::Complete : ReadBackOutcome::Incomplete;
    reader.Finish(link, model, asked);
    if (asked.tally.Complete()) return kExitOk;
    std::fprintf(stderr, "corvel-dspctl write: %s\n",
                 asked.unitLost ? "the unit went away"
                                : "the unit did not report its input source; nothing pushed");
    return kExitNoUnit;
}

int RunWrite(int argc, char** argv) {
    std::string path;
    const int parsed = ParseFileArguments("write", kWriteUsage, argc, argv, path);
    if (parsed >= 0) return parsed;
    const std::optional<ProfileKind> kind = ProfileKindOfName(path);
    if (!kind) {
        std::fprintf(stderr,
                     "corvel-dspctl write: %s: the file's extension says what it holds: .spf (a "
                     "scene profile) or .wpf (a whole configuration)\n",
                     path.c_str());
        return kExitBadArguments;
    }

    // The file first: a refused one sends nothing to the unit.
    ControllerModel model;
    const ProfileReadResult read =
        *kind == ProfileKind::Scene
            ? ReadSceneProfileFile(path, model.current)
            : ReadWholeProfileFile(path, model.current, model.stored, model.sceneNames);
    if (read != ProfileReadResult::Ok) return SayProfileRefusal(*kind, read, path);

    const Timing timing;  // the waits as shipped, for this process's one link
    UnitReadBack reader;
    std::unique_ptr<DeviceLink> link;
    int code = ConnectUnit("write", argc, argv, reader.MakeSink(), timing, link);
    if (code != kExitOk) return code;
    if (*kind == ProfileKind::Scene) code = LearnSource(*link, reader, model);
    if (code != kExitOk) {
        link->CloseHIDDevice(true);
        return code;
    }

    ProgressLine progress(stderr, "pushing");
    const ProgressFn step = [&](int done, int total) { progress.Step(done, total); };
    const RequestTally tally = *kind == ProfileKind::Scene
                                   ? SetReadCurProfileToMCU(*link, model.current, step)
                                   : SetReadWholeProfileToMCU(*link, model, step);
    progress.End();
    link->CloseHIDDevice(true);
    if (tally.Complete()) {
        std::printf("written: %d commands, all answered\n", tally.requested);
        return kExitOk;
    }
    // Every command that did not lose the unit was counted on the progress
    // line, so its total is the list's length.
    if (tally.unitLost && progress.total() == 0)
        std::fprintf(stderr, "corvel-dspctl write: the unit went away at the first command\n");
    else if (tally.unitLost)
        std::fprintf(stderr, "corvel-dspctl write: the unit went away after %d of %d commands\n",
                     tally.requested, progress.total());
    else
        std::fprintf(stderr, "corvel-dspctl write: the unit left %d of %d commands unanswered\n",
                     tally.requested - tally.answered, tally.requested);
    return kExitNoUnit;
}

}  // namespace

CORVEL_CLI_COMMAND(write, "write", kWriteUsage, RunWrite);
