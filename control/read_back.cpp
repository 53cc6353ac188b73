#include "control/read_back.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "base/log.h"
#include "control/report_apply.h"
#include "model/model.h"

namespace {
constexpr int kEqRun = 7;  // bands per Get_EQ request

int EqRuns(int bandCount) {
    const int count = std::clamp(bandCount, 0, kMaxBands);
    return (count + kEqRun - 1) / kEqRun;
}
}  // namespace

bool RequestTally::Ask(const DeviceLink& link, const std::function<bool()>& request) {
    if (!unitLost && !link.IsConnected()) unitLost = true;
    if (unitLost) return false;
    ++requested;
    if (request()) ++answered;
    // A failed exchange closes the link: the rest would fail at once anyway.
    if (!link.IsConnected()) unitLost = true;
    return !unitLost;
}

int ReadBackRequestCount(const std::array<int, kOutputChannels>& bandCounts) {
    int inputs = 0;
    for (int s = 0; s < kInputSources; ++s) inputs += InputChannelCount(s);
    int eq = 0;
    for (int c : bandCounts) eq += EqRuns(c);
    // switches and scene mask, eight channel-wide requests, the EQ runs, four
    // more channel-wide ones, routing, mix levels and second sources, names,
    // bridge.
    return 11 + 8 + eq + 4 + kInputSources + 2 * inputs + kStoredScenes + 1;
}

RequestTally ReadBackSequence(DeviceLink& l, const std::array<int, kOutputChannels>& bandCounts,
                              const std::function<void()>& step) {
    RequestTally t;
    auto ask = [&](const std::function<bool()>& request) {
        const bool on = t.Ask(l, request);
        if (on && step) step();
        return on;
    };
    ask([&] { return l.Get_Source(); });
    ask([&] { return l.Get_Main_Volume(); });
    ask([&] { return l.Get_Acc(); });
    ask([&] { return l.Get_Subwoofer_Volume(); });
    ask([&] { return l.Get_Mute(); });
    ask([&] { return l.Get_Amp_Mute(); });
    ask([&] { return l.Get_Rem_Out(); });
    ask([&] { return l.Get_Spk_Ohm(); });
    ask([&] { return l.Get_Noise_Gate(); });
    ask([&] { return l.Get_Speaker_Config(); });
    ask([&] { return l.Get_Scene_Valid(); });
    ask([&] { return l.Get_Delay(0, 0, 0, 7); });
    ask([&] { return l.Get_CH_Type(0, 0, 0, 7); });
    ask([&] { return l.Get_Ch_Solo(0, 0, 0, 7); });
    ask([&] { return l.Get_CH_Link(0); });
    ask([&] { return l.Get_CH_Lock(0); });
    ask([&] { return l.Get_Filter(0, 0, 0, 3); });
    ask([&] { return l.Get_Filter(0, 0, 4, 7); });
    ask([&] { return l.Get_PEQ_Bypass(0, 0, 0, 7); });
    for (int ch = 0; ch < kOutputChannels; ++ch) {
        const int count = std::clamp(bandCounts[size_t(ch)], 0, kMaxBands);
        for (int first = 0; first < count; first += kEqRun) {
            const int last = std::min(first + kEqRun, count) - 1;
            ask([&] { return l.Get_EQ(0, 0, uint8_t(ch), uint8_t(first), uint8_t(last)); });
        }
    }
    ask([&] { return l.Get_Trim(0, 0, 0, 7); });
    ask([&] { return l.Get_Mute_Ch(0, 0, 0, 7); });
    ask([&] { return l.Get_Phase(0, 0, 0, 7); });
    ask([&] { return l.Get_Ch_Solo(0, 0, 0, 7); });
    for (int s = 0; s < kInputSources; ++s) ask([&] { return l.Get_Mix_Ch(0, uint8_t(s), 0, 7); });
    for (int s = 0; s < kInputSources; ++s)
        for (int in = 0; in < InputChannelCount(s); ++in)
            ask([&] { return l.Get_Input_Mix_CH_Trim(0, uint8_t(s), uint8_t(in), 0, 7); });
    for (int s = 0; s < kInputSources; ++s)
        for (int in = 0; in < InputChannelCount(s); ++in)
            ask([&] { return l.Get_Mix_Source2(0, uint8_t(s), uint8_t(in)); });
    for (int n = 1; n <= kStoredScenes; ++n) ask([&] { return l.Get_Scene_Name(uint8_t(n)); });
    ask([&] { return l.Get_Ouput_Bridge(0, 0, kBridgePairs); });
    return t;
}

int ReadBackRequests(DeviceLink& link, const std::array<int, kOutputChannels>& bandCounts,
                     int* requested) {
    const RequestTally t = ReadBackSequence(link, bandCounts);
    if (requested) *requested = t.requested;
    return t.answered;
}

ReadBackResult ReadUnitBack(DeviceLink& link, const std::array<int, kOutputChannels>& bandCounts,
                            const std::function<void()>& step) {
    LogPrint("PC_UI_Status_Init\n");
    ReadBackResult result;
    link.PC_Connect(1);
    // The check below must judge this connection's handshake, not a reply
    // left from an earlier connection of the same link.
    link.status().model = -1;
    link.status().mcu_is_normal_mode = 0;
    if (!link.Hand_Connect()) {
        result.outcome = ReadBackOutcome::NoHandshake;
        result.unitLost = !link.IsConnected();
        return result;
    }
    if (step) step();
    if (!link.HandshakeAccepted()) {
        result.outcome = ReadBackOutcome::NotOurs;
        result.unitLost = !link.IsConnected();
        return result;
    }
    result.tally = ReadBackSequence(link, bandCounts, step);
    result.unitLost = result.tally.unitLost;
    result.outcome =
        result.tally.Complete() ? ReadBackOutcome::Complete : ReadBackOutcome::Incomplete;
    if (result.outcome != ReadBackOutcome::Complete)
        LogPrint("PC_UI_Status_Init: %d of %d requests answered%s\n", result.tally.answered,
                 result.tally.requested, result.unitLost ? ", the unit went away" : "");
    LogPrint("PC_UI_Status_Init done\n");
    return result;
}

int PC_UI_Status_Init(DeviceLink& link, const std::array<int, kOutputChannels>& bandCounts,
                      ReadBackResult* result) {
    const ReadBackResult r = ReadUnitBack(link, bandCounts);
    if (result) *result = r;
    return r.outcome == ReadBackOutcome::NoHandshake ? -1 : 0;
}

// --------------------------------------------------------------- UnitReadBack

// Shared with the sink, which the link may call from any thread that reads.
struct UnitReadBack::Shared {
    std::mutex mutex;
    std::vector<Posted> posts;
    HandshakeWatch watch;
};

UnitReadBack::UnitReadBack() : shared_(std::make_shared<Shared>()) {}

Sink UnitReadBack::MakeSink() const {
    std::shared_ptr<Shared> shared = shared_;
    return [shared](Posted p) {
        shared->watch.Observe(p);
        std::lock_guard<std::mutex> guard(shared->mutex);
        shared->posts.push_back(std::move(p));
    };
}

UnitReadResult UnitReadBack::Run(DeviceLink& link, ControllerModel& model) {
    return Finish(link, model, ReadUnitBack(link, BandCounts(model.current)));
}

UnitReadResult UnitReadBack::Finish(const DeviceLink& link, ControllerModel& model,
                                    const ReadBackResult& readBack) {
    UnitReadResult result;
    result.readBack = readBack;
    result.handshake = shared_->watch.Judge(result.readBack.outcome != ReadBackOutcome::NoHandshake,
                                            int(link.pc_model_id));
    std::vector<Posted> posts;
    {
        std::lock_guard<std::mutex> guard(shared_->mutex);
        posts.swap(shared_->posts);
    }
    const bool normal = link.mcu_is_normal_mode() == 1;
    for (const Posted& p : posts) {
        const ApplyResult r = ApplyReport(model, p, normal);
        if (r.actions & kActionShowDspIsOff) result.dspSwitchedOff = true;
    }
    return result;
}

int UnitReadExitCode(const UnitReadResult& result) {
    constexpr int kNoUnit = 3;
    if (result.readBack.unitLost) return kNoUnit;
    if (result.handshake.outcome != HandshakeOutcome::Ok)
        return HandshakeExitCode(result.handshake.outcome);
    return result.Complete() ? 0 : kNoUnit;
}
