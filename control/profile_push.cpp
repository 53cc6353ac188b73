#include "control/profile_push.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/log.h"
#include "control/channel_edits.h"
#include "control/eq_edits.h"
#include "control/scene_names.h"
#include "model/model.h"

namespace {

constexpr uint8_t kFirst = 0;
constexpr uint8_t kLast = kOutputChannels - 1;

// Appends a range command; the encoders refuse only a range that does not fit,
// which the fixed eight channels never are.
void Add(std::vector<DspCommand>& out, std::optional<DspCommand> command) {
    if (command) out.push_back(std::move(*command));
}

template <typename T, typename Field>
std::array<T, kOutputChannels> PerChannel(const SceneConfig& s, Field field) {
    std::array<T, kOutputChannels> values{};
    for (int c = 0; c < kOutputChannels; ++c) values[size_t(c)] = T(field(s.channels[c]));
    return values;
}

// The volume of the live configuration; stored scenes carry none.
void AddVolume(std::vector<DspCommand>& out, const SceneConfig& s) {
    out.push_back(
        dspcmd::Main_Volume_Ctrl(float(double(channel_edits::kMainVolumeTop) - s.mainVolume)));
    out.push_back(dspcmd::Mute_Ctrl(uint8_t(s.mainVolumeMute)));
}

void AddSection(std::vector<DspCommand>& out, uint8_t scene, int channel, uint8_t filter,
                const FilterSection& x) {
    out.push_back(dspcmd::Filter_Ctrl(scene, 0, uint8_t(channel), filter,
                                      uint16_t(std::clamp(x.fs, 0, 0xFFFF)), uint8_t(x.slope),
                                      uint8_t(x.type)));
}

void AddFiltersAndBands(std::vector<DspCommand>& out, const SceneConfig& s, uint8_t scene) {
    for (int c = 0; c < kOutputChannels; ++c) {
        AddSection(out, scene, c, eqedit::kFilterLowPass, s.channels[c].crossover.lp);
        AddSection(out, scene, c, eqedit::kFilterHighPass, s.channels[c].crossover.hp);
        const auto bands = ChannelBands(s, c);
        const int count = std::clamp(s.channels[c].eqSize, 0, kMaxBands);
        for (int b = 0; b < count; ++b) {
            const EqBand& band = bands[size_t(b)];
            out.push_back(dspcmd::EQ_Ctrl(scene, 0, uint8_t(c), uint8_t(b),
                                          uint16_t(std::clamp(band.freq, 0, 0xFFFF)), band.Q,
                                          band.gain));
        }
    }
}

// Speaker roles up to the delays: the same in every pass.
void AddChannelWide(std::vector<DspCommand>& out, const SceneConfig& s, uint8_t scene) {
    std::array<uint8_t, kOutputChannels> types{};
    for (int c = 0; c < kOutputChannels; ++c) types[size_t(c)] = uint8_t(s.outputs[c]);
    Add(out, dspcmd::CH_Type_Ctrl(scene, 0, kFirst, kLast, types));
    // The unit takes the trim negated.
    Add(out, dspcmd::Trim_Ctrl(
                 scene, 0, kFirst, kLast,
                 PerChannel<float>(s, [](const OutputChannel& c) { return 0.0f - c.gain; })));
    Add(out, dspcmd::Mute_Ch_Ctrl(
                 scene, 0, kFirst, kLast,
                 PerChannel<uint8_t>(s, [](const OutputChannel& c) { return c.mute; })));
    Add(out,
        dspcmd::Phase_Ctrl(scene, 0, kFirst, kLast,
                           PerChannel<uint8_t>(s, [](const OutputChannel& c) { return c.phase; })));
    Add(out,
        dspcmd::Solo_Ctrl(scene, 0, kFirst, kLast,
                          PerChannel<uint8_t>(s, [](const OutputChannel& c) { return c.solo; })));
    Add(out,
        dspcmd::Delay_Ctrl(scene, 0, kFirst, kLast,
                           PerChannel<float>(s, [](const OutputChannel& c) { return c.delay; })));
}

void AddEqBypass(std::vector<DspCommand>& out, const SceneConfig& s, uint8_t scene) {
    Add(out, dspcmd::PEQ_Bypass_Ctrl(
                 scene, 0, kFirst, kLast,
                 PerChannel<uint8_t>(s, [](const OutputChannel& c) { return c.bypass; })));
}

void AddRouting(std::vector<DspCommand>& out, const SceneConfig& s, uint8_t scene, int source) {
    if (source < 0 || source >= kInputSources) return;
    std::array<uint8_t, kOutputChannels> masks{};
    for (int c = 0; c < kOutputChannels; ++c) masks[size_t(c)] = uint8_t(s.inputs[source][c]);
    Add(out, dspcmd::Mix_Ch_Ctrl(scene, uint8_t(source), kFirst, kLast, masks));
}

void AddMixTrims(std::vector<DspCommand>& out, const SceneConfig& s, uint8_t scene) {
    for (const MixTrimRun& run : kPushedMixTrims)
        for (int in = 0; in < run.inputs; ++in) {
            std::array<int8_t, kOutputChannels> levels{};
            for (int c = 0; c < kOutputChannels; ++c)
                levels[size_t(c)] = int8_t(s.inputMixVolume[run.source][in][c]);
            Add(out, dspcmd::Input_Mix_Trim_Ctrl(scene, uint8_t(run.source), uint8_t(in), kFirst,
                                                 kLast, levels));
        }
}

}  // namespace

std::vector<DspCommand> ScenePushCommands(const SceneConfig& s) {
    std::vector<DspCommand> out;
    AddVolume(out, s);
    AddFiltersAndBands(out, s, 0);
    AddChannelWide(out, s, 0);
    AddEqBypass(out, s, 0);
    AddRouting(out, s, 0, s.currSource);
    AddMixTrims(out, s, 0);
    return out;
}

std::vector<DspCommand> WholePushCommands(const ControllerModel& model, const char* codepage) {
    std::vector<DspCommand> out;
    for (int n = 1; n <= kStoredScenes; ++n) {
        LogPrint("set scene(%d)\n", n);
        const SceneConfig& s = model.stored[size_t(n - 1)];
        const uint8_t scene = uint8_t(n);
        AddFiltersAndBands(out, s, scene);
        AddChannelWide(out, s, scene);
        AddEqBypass(out, s, scene);
        AddRouting(out, s, scene, s.currSource);
        AddMixTrims(out, s, scene);
        std::array<uint8_t, kSceneNameBytes> name{};
        SceneNameToCodepage(model.sceneNames[size_t(n - 1)], name, codepage);
        out.push_back(
            dspcmd::SetSceneName(scene, reinterpret_cast<const char*>(name.data()), name.size()));
        out.push_back(dspcmd::SaveScene(scene, 1));
    }
    const SceneConfig& s = model.current;
    AddVolume(out, s);
    AddFiltersAndBands(out, s, 0);
    AddChannelWide(out, s, 0);
    // The live configuration takes its EQ bypass flags too: without them the
    // unit would keep bypassing (or not) whatever it did before the load while
    // the window shows the file's state.
    AddEqBypass(out, s, 0);
    for (int source = 0; source < kInputSources; ++source) AddRouting(out, s, 0, source);
    AddMixTrims(out, s, 0);
    return out;
}

RequestTally RunCommands(DeviceLink& link, const std::vector<DspCommand>& commands,
                         const ProgressFn& progress) {
    RequestTally tally;
    const int total = int(commands.size());
    for (const DspCommand& command : commands) {
        if (!tally.Ask(link, [&] { return link.Submit(command, true); })) break;
        if (progress) progress(tally.requested, total);
    }
    if (!tally.Complete())
        LogPrint("push: %d of %d commands answered%s\n", tally.answered, total,
                 tally.unitLost ? ", the unit went away" : "");
    return tally;
}

RequestTally SetReadCurProfileToMCU(DeviceLink& link, const SceneConfig& scene,
                                    const ProgressFn& progress) {
    LogPrint("EqualizerManager::SetReadCurProfileToMCU\n");
    return RunCommands(link, ScenePushCommands(scene), progress);
}

RequestTally SetReadWholeProfileToMCU(DeviceLink& link, const ControllerModel& model,
                                      const ProgressFn& progress) {
    LogPrint("EqualizerManager::SetReadWholeProfileToMCU\n");
    const RequestTally tally = RunCommands(link, WholePushCommands(model), progress);
    if (!tally.unitLost)
        std::this_thread::sleep_for(std::chrono::milliseconds(link.timing().wholePushSettleMs));
    return tally;
}
