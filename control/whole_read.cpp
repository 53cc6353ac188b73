#include "control/whole_read.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/log.h"
#include "model/model.h"

namespace {
constexpr int kEqRun = 7;  // bands per Get_EQ request
constexpr uint8_t kFirst = 0;
constexpr uint8_t kLast = kOutputChannels - 1;
}  // namespace

std::vector<DspCommand> StoredSceneReadCommands(
    int scene, const std::array<int, kOutputChannels>& bandCounts) {
    const uint8_t n = uint8_t(scene);
    std::vector<DspCommand> out;
    out.push_back(dspcmd::Get_CH_Type(n, 0, kFirst, kLast));
    out.push_back(dspcmd::Get_CH_Link(n));
    out.push_back(dspcmd::Get_CH_Lock(n));
    out.push_back(dspcmd::Get_Ch_Solo(n, 0, kFirst, kLast));
    out.push_back(dspcmd::Get_Filter(n, 0, 0, 3));
    out.push_back(dspcmd::Get_Filter(n, 0, 4, 7));
    out.push_back(dspcmd::Get_PEQ_Bypass(n, 0, kFirst, kLast));
    for (int ch = 0; ch < kOutputChannels; ++ch) {
        const int count = std::clamp(bandCounts[size_t(ch)], 0, kMaxBands);
        for (int first = 0; first < count; first += kEqRun) {
            const int last = std::min(first + kEqRun, count) - 1;
            out.push_back(dspcmd::Get_EQ(n, 0, uint8_t(ch), uint8_t(first), uint8_t(last)));
        }
    }
    out.push_back(dspcmd::Get_Delay(n, 0, kFirst, kLast));
    out.push_back(dspcmd::Get_Trim(n, 0, kFirst, kLast));
    out.push_back(dspcmd::Get_Mute_Ch(n, 0, kFirst, kLast));
    out.push_back(dspcmd::Get_Ch_Solo(n, 0, kFirst, kLast));
    out.push_back(dspcmd::Get_Phase(n, 0, kFirst, kLast));
    for (int s = 0; s < kInputSources; ++s)
        out.push_back(dspcmd::Get_Mix_Ch(n, uint8_t(s), kFirst, kLast));
    for (int s = 0; s < kInputSources; ++s)
        for (int in = 0; in < InputChannelCount(s); ++in)
            out.push_back(dspcmd::Get_Input_Mix_CH_Trim(n, uint8_t(s), uint8_t(in), kFirst, kLast));
    for (int s = 0; s < kInputSources; ++s)
        for (int in = 0; in < InputChannelCount(s); ++in)
            out.push_back(dspcmd::Get_Mix_Source2(n, uint8_t(s), uint8_t(in)));
    for (int name = 1; name <= kStoredScenes; ++name)
        out.push_back(dspcmd::Get_Scene_Name(uint8_t(name)));
    return out;
}

RequestTally ReadStoredScene(DeviceLink& link, int scene,
                             const std::array<int, kOutputChannels>& bandCounts,
                             const ProgressFn& progress, int done, int total) {
    LogPrint("read scene sceneId(%d)\n", scene);
    RequestTally tally;
    auto step = [&] {
        if (progress) progress(done + tally.requested, total);
    };
    if (!tally.Ask(link, [&] { return link.Submit(dspcmd::ReadScene(uint8_t(scene), 255), true); }))
        return tally;
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(link.timing().sceneSettleMs));
    for (const DspCommand& command : StoredSceneReadCommands(scene, bandCounts)) {
        if (!tally.Ask(link, [&] { return link.Submit(command, true); })) break;
        step();
    }
    return tally;
}

int WholeReadSteps(const std::array<int, kOutputChannels>& bandCounts) {
    int steps = 0;
    for (int n = 1; n <= kStoredScenes; ++n)
        steps += 1 + int(StoredSceneReadCommands(n, bandCounts).size());
    // ReadScene (0, 0), the handshake, the read-back's requests.
    return steps + 1 + 1 + ReadBackRequestCount(bandCounts);
}

WholeReadResult ReadWholeUnit(DeviceLink& link, const std::array<int, kOutputChannels>& bandCounts,
                              const ProgressFn& progress) {
    WholeReadResult result;
    const int total = WholeReadSteps(bandCounts);
    int done = 0;
    for (int n = 1; n <= kStoredScenes; ++n) {
        const RequestTally t = ReadStoredScene(link, n, bandCounts, progress, done, total);
        result.stored.requested += t.requested;
        result.stored.answered += t.answered;
        done += t.requested;
        if (t.unitLost) {
            result.stored.unitLost = result.unitLost = true;
            return result;
        }
    }
    // Back to the live configuration before reading it.
    if (!result.stored.Ask(link, [&] { return link.Submit(dspcmd::ReadScene(0, 0), true); })) {
        result.unitLost = true;
        return result;
    }
    if (progress) progress(++done, total);
    result.current = ReadUnitBack(link, bandCounts, [&] {
        if (progress) progress(++done, total);
    });
    result.unitLost = result.current.unitLost;
    if (!result.Complete())
        LogPrint("whole read: stored scenes %d of %d answered, current %s%s\n",
                 result.stored.answered, result.stored.requested,
                 result.current.outcome == ReadBackOutcome::Complete ? "complete" : "incomplete",
                 result.unitLost ? ", the unit went away" : "");
    return result;
}

UnitReadResult ReadWholeUnitInto(UnitReadBack& reader, DeviceLink& link, ControllerModel& model,
                                 const ProgressFn& progress, WholeReadResult* whole) {
    const WholeReadResult w = ReadWholeUnit(link, BandCounts(model.current), progress);
    if (whole) *whole = w;
    UnitReadResult result = reader.Finish(link, model, w.current);
    ReadBackResult& r = result.readBack;
    r.tally.requested += w.stored.requested;
    r.tally.answered += w.stored.answered;
    r.unitLost = r.tally.unitLost = w.unitLost;
    if (!w.Complete() && r.outcome == ReadBackOutcome::Complete)
        r.outcome = ReadBackOutcome::Incomplete;
    return result;
}
