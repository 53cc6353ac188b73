#include "simulator/sim_unit.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/log.h"

using namespace simwire;
using Clock = std::chrono::steady_clock;

namespace {

// Band centres of a 31-band channel (ISO third octaves), the unit's default EQ.
constexpr int kIsoBands[kMaxBands] = {
    20,  25,   31,   40,   50,   63,   80,   100,  125,  160,  200,  250,   315,   400,   500,  630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

struct SectionDefault {
    int fs, type, slope;
};
struct CrossoverDefault {
    SectionDefault hp, lp;
};

// Factory crossover of each speaker role 0-24.
CrossoverDefault RoleCrossover(int role) {
    const CrossoverDefault full{{20, 3, 0}, {20000, 3, 0}};
    const CrossoverDefault tweeter{{3400, 3, 2}, {20000, 3, 0}};
    const CrossoverDefault mid{{600, 3, 2}, {1900, 3, 2}};
    const CrossoverDefault woofer{{70, 3, 3}, {320, 3, 2}};
    const CrossoverDefault midTwee{{600, 3, 2}, {20000, 3, 0}};
    const CrossoverDefault midWoof{{70, 3, 2}, {1900, 3, 2}};
    const CrossoverDefault sub{{30, 1, 4}, {50, 1, 2}};
    if (role >= 1 && role <= 12) {
        switch ((role - 1) % 6) {
            case 0:
                return tweeter;
            case 1:
                return mid;
            case 2:
                return woofer;
            case 3:
                return midTwee;
            case 4:
                return midWoof;
            default:
                return full;
        }
    }
    switch (role) {
        case 13:
        case 16:
        case 19:
            return tweeter;
        case 14:
        case 17:
        case 20:
            return woofer;
        case 22:
        case 23:
        case 24:
            return sub;
        default:
            return full;
    }
}

void SetBandDefault(uint8_t* band, int freq) {
    band[0] = static_cast<uint8_t>(freq >> 8);
    band[1] = static_cast<uint8_t>(freq);
    band[2] = 5;  // Q 5.800
    band[3] = 800 >> 8;
    band[4] = 800 & 0xFF;
    band[5] = 18;  // gain 0 dB, carried with +18
    band[6] = 0;
}

std::vector<uint8_t> BuildFrame(uint8_t type, uint8_t subcmd, uint8_t op,
                                const std::vector<uint8_t>& data) {
    const uint8_t length = static_cast<uint8_t>(3 + data.size());
    std::vector<uint8_t> frame{kSync0, kSync1, length, type, subcmd, op};
    frame.insert(frame.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (size_t i = 2; i < frame.size(); ++i) sum += frame[i];
    frame.push_back(static_cast<uint8_t>(0u - sum));
    return frame;
}

// The flash file: magic, layout version, scene size, then the flash contents,
// then an FNV-1a hash of everything before it.
constexpr char kFlashMagic[16] = {'C', 'O', 'R', 'V', 'E', 'L', '-', 'S',
                                  'I', 'M', '-', 'F', 'L', 'S', 'H', '1'};
constexpr uint32_t kFlashVersion = 1;

uint32_t Fnv1a(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 16777619u;
    }
    return h;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

size_t FlashFileSize() {
    return sizeof(kFlashMagic) + 4 + 4 + 2 + 1 + kStoredScenes * kSceneNameBytes +
           kStoredScenes * sizeof(SimScene) + 4;
}

// Largest file read as a flash image: a little above the image, so that an
// image with bytes appended reads as damaged, while a device or a huge file
// is refused unread.
size_t FlashFileLimit() {
    return FlashFileSize() + 4096;
}

// FILE.damaged-N with the first N not taken; empty when all are.
std::string FreeAsideName(const std::string& path) {
    for (int n = 1; n <= 999; ++n) {
        const std::string name = path + ".damaged-" + std::to_string(n);
        struct stat st;
        if (lstat(name.c_str(), &st) != 0 && errno == ENOENT) return name;
    }
    return {};
}

}  // namespace

SimScene SimUnit::DefaultScene() {
    static const int kRoles[kOutputChannels] = {6, 12, 15, 18, 19, 20, 22, 23};
    SimScene s;
    std::memset(&s, 0, sizeof s);
    for (int c = 0; c < kOutputChannels; ++c) {
        SimChannel& ch = s.out[c];
        const CrossoverDefault x = RoleCrossover(kRoles[c]);
        const uint8_t filter[8] = {
            uint8_t(x.hp.type), uint8_t(x.hp.fs >> 8), uint8_t(x.hp.fs), uint8_t(x.hp.slope),
            uint8_t(x.lp.type), uint8_t(x.lp.fs >> 8), uint8_t(x.lp.fs), uint8_t(x.lp.slope)};
        std::memcpy(ch.filter, filter, sizeof filter);
        for (int b = 0; b < kMaxBands; ++b) SetBandDefault(ch.eq[b], kIsoBands[b]);
        ch.type = static_cast<uint8_t>(kRoles[c]);
        ch.eqBypass = 1;
        ch.compressorOn = 1;
        // Threshold 64.0 dB, attack 1000 ms, release 30.0 s.
        const uint8_t comp[6] = {64, 0, 1000 >> 8, 1000 & 0xFF, 30, 0};
        std::memcpy(ch.compressor, comp, sizeof comp);
    }
    static const uint8_t kRowA[kOutputChannels] = {1, 2, 1, 2, 3, 3, 1, 2};
    static const uint8_t kRowB[kOutputChannels] = {1, 2, 4, 8, 3, 3, 1, 2};
    for (int src = 0; src < kInputSources; ++src) {
        const uint8_t* row = (src == 4 || src == 5) ? kRowB : kRowA;
        std::memcpy(s.mix[src], row, kOutputChannels);
        for (int in = 0; in < kMaxInputChannels; ++in)
            for (int o = 0; o < kOutputChannels; ++o) s.inputMixTrim[src][in][o] = o < 4 ? 100 : 75;
        for (int col = 0; col < kMixColumns; ++col) {
            s.csm[src][col][0] = col < 6 ? 9 : 0;  // 9: no second source
            s.csm[src][col][1] = 0;
            s.csm[src][col][2] = 32;  // 0 dB
        }
    }
    return s;
}

SimUnit::SimUnit(const SimUnitOptions& options) : options_(options), upgradeAnswer_(kAckReady) {
    current_ = DefaultScene();
    for (auto& scene : flash_.scenes) scene = current_;
    std::memset(flash_.names, 0xFF, sizeof flash_.names);
    if (!options_.flashFile.empty()) LoadFlash();
    for (int i = 0; i < kStoredScenes; ++i) working_[i] = flash_.scenes[i];
}

SimUnit::~SimUnit() = default;

// ---------------------------------------------------------------- transport

int SimUnit::Write(const uint8_t* report, size_t length) {
    int latency;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = Clock::now();
        // A command before the factory default's acknowledgement was read:
        // the unit is restarting by now.
        if (restartPending_) BeginRestart(now);
        if (AwayLocked(now)) return -1;
        latency = options_.latencyMs;
    }
    // The report crossing the bus.
    if (latency > 0) std::this_thread::sleep_for(std::chrono::milliseconds(latency));

    SimReceived c;
    if (report != nullptr) c.report.assign(report, report + length);
    if (report != nullptr && length >= 8 && report[1] == kSync0 && report[2] == kSync1) {
        const size_t l = report[3];
        c.cmd = report[4];
        c.subcmd = report[5];
        c.optype = report[6];
        if (l >= 3 && l + 4 < length) {
            unsigned sum = 0;
            for (size_t i = 3; i <= l + 4; ++i) sum += report[i];
            c.valid = (sum & 0xFF) == 0;
            c.payload.assign(report + 7, report + 7 + (l - 3));
        }
    }

    std::lock_guard<std::mutex> lock(mutex_);
    if (AwayLocked(Clock::now())) return -1;
    received_.push_back(c);
    if (received_.size() > kReceivedKept) received_.pop_front();
    const bool ignored = ignoreIn_ > 0 && --ignoreIn_ == 0;
    if (ignored) LogPrint("SimUnit: a command ignored as planned\n");
    if (c.valid && !ignored) Process(c);
    if (unplugAfter_ > 0 && --unplugAfter_ == 0) {
        unplugAfter_ = -1;
        present_ = false;
        out_.clear();
        readable_.notify_all();
        LogPrint("SimUnit: unplugged after the planned number of commands\n");
    }
    return static_cast<int>(length);
}

int SimUnit::Read(uint8_t* buffer, size_t length, int timeoutMs, const std::atomic<bool>* cancel) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (cancel != nullptr && cancel->load()) return -1;
        const auto now = Clock::now();
        if (AwayLocked(now)) return -1;
        if (!out_.empty() && out_.front().readyAt <= now) {
            const std::vector<uint8_t> report = std::move(out_.front().report);
            out_.pop_front();
            const size_t n = std::min(length, report.size());
            std::memcpy(buffer, report.data(), n);
            // The factory default's acknowledgement is out: the unit restarts.
            if (restartPending_ && out_.empty()) BeginRestart(now);
            return static_cast<int>(n);
        }
        if (timeoutMs >= 0 && now >= deadline) return 0;
        Clock::time_point wake = timeoutMs >= 0 ? deadline : Clock::time_point::max();
        if (!out_.empty()) wake = std::min(wake, out_.front().readyAt);
        if (wake == Clock::time_point::max())
            readable_.wait(lock);
        else
            readable_.wait_until(lock, wake);
    }
}

void SimUnit::WakeReaders() {
    std::lock_guard<std::mutex> lock(mutex_);
    readable_.notify_all();
}

bool SimUnit::Present() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !AwayLocked(Clock::now());
}

bool SimUnit::Restarting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return restartPending_ || Clock::now() < backAt_;
}

void SimUnit::BeginRestart(Clock::time_point now) {
    restartPending_ = false;
    backAt_ = now + std::chrono::milliseconds(options_.restartMs);
    out_.clear();
    pcConnected_ = false;
    readable_.notify_all();
    LogPrint("SimUnit: restarting for %d ms\n", options_.restartMs);
}

void SimUnit::Unplug() {
    std::lock_guard<std::mutex> lock(mutex_);
    present_ = false;
    unplugAfter_ = -1;
    out_.clear();
    readable_.notify_all();
}

void SimUnit::Replug() {
    std::lock_guard<std::mutex> lock(mutex_);
    present_ = true;
    unplugAfter_ = -1;
    out_.clear();
    pcConnected_ = false;
}

SimIdentity SimUnit::Identity() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return identity_;
}

void SimUnit::SetIdentity(const SimIdentity& identity) {
    std::lock_guard<std::mutex> lock(mutex_);
    identity_ = identity;
}

// ---------------------------------------------------------------- settings

void SimUnit::SetModel(int model) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_.model = model;
}

void SimUnit::SetFirmware(int main, int sub) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_.fwMain = main;
    options_.fwSub = sub;
}

void SimUnit::SetBootloader(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_.bootloader = on;
}

void SimUnit::SetLatencyMs(int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_.latencyMs = std::max(ms, 0);
}

void SimUnit::SetRestartMs(int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_.restartMs = std::max(ms, 0);
}

void SimUnit::SetUpgradeAnswer(uint8_t status) {
    std::lock_guard<std::mutex> lock(mutex_);
    upgradeAnswer_ = status;
}

void SimUnit::DropNextReply() {
    std::lock_guard<std::mutex> lock(mutex_);
    dropNext_ = true;
}

void SimUnit::CorruptNextReply() {
    std::lock_guard<std::mutex> lock(mutex_);
    corruptNext_ = true;
}

void SimUnit::SplitNextFrame() {
    std::lock_guard<std::mutex> lock(mutex_);
    splitNext_ = true;
}

void SimUnit::NoiseBeforeNextFrame(std::vector<uint8_t> noise) {
    std::lock_guard<std::mutex> lock(mutex_);
    noiseNext_ = std::move(noise);
}

void SimUnit::UnplugAfter(int commands) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (commands <= 0) {
        present_ = false;
        unplugAfter_ = -1;
        out_.clear();
        readable_.notify_all();
    } else {
        unplugAfter_ = commands;
    }
}

void SimUnit::IgnoreCommand(int nth) {
    std::lock_guard<std::mutex> lock(mutex_);
    ignoreIn_ = nth > 0 ? nth : -1;
}

// ---------------------------------------------------------------- unsolicited

void SimUnit::SendPing() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (present_) Reply(kCmdMcu, 0x93, kOpUpdate, {0});
}

void SimUnit::SendKaraoke(int item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_ || item < 1 || item > kKaraokeItems) return;
    const uint16_t v = switches_.karaoke[item - 1];
    if (item == 5)
        Reply(kCmdKtv, uint8_t(item), kOpUpdate, {uint8_t(v >> 8), uint8_t(v)});
    else
        Reply(kCmdKtv, uint8_t(item), kOpUpdate, {uint8_t(v)});
}

void SimUnit::SendFrame(uint8_t type, uint8_t subcmd, uint8_t op,
                        const std::vector<uint8_t>& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_) return;
    std::vector<uint8_t> d = data;
    if (d.size() > kMaxReplyData) d.resize(kMaxReplyData);
    Reply(type, subcmd, op, d);
}

void SimUnit::SendRawReport(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_) return;
    std::vector<uint8_t> report(bytes.begin(),
                                bytes.begin() + std::min(bytes.size(), kSimInReportSize));
    report.resize(kSimInReportSize, 0);
    QueueReport(std::move(report), true);
}

// ---------------------------------------------------------------- state

SimScene SimUnit::Scene(int scene) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (scene >= 1 && scene <= kStoredScenes) return working_[scene - 1];
    return current_;
}

void SimUnit::EditScene(int scene, const std::function<void(SimScene&)>& edit) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (scene == 0)
        edit(current_);
    else if (scene >= 1 && scene <= kStoredScenes)
        edit(working_[scene - 1]);
}

SimFlash SimUnit::Flash() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return flash_;
}

SimSwitches SimUnit::Switches() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return switches_;
}

void SimUnit::EditSwitches(const std::function<void(SimSwitches&)>& edit) {
    std::lock_guard<std::mutex> lock(mutex_);
    edit(switches_);
}

void SimUnit::SetInputNoise(int channel, uint8_t b0, uint8_t b1) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (channel < 0 || channel >= kMaxInputChannels) return;
    switches_.inputNoise[channel][0] = b0;
    switches_.inputNoise[channel][1] = b1;
}

void SimUnit::SetInputDistort(int source, int channel, uint8_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (source < 0 || source >= kInputSources || channel < 0 || channel >= kMaxInputChannels)
        return;
    switches_.inDistort[source][channel] = value;
}

void SimUnit::SetOutputDistort(int source, int channel, uint8_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (source < 0 || source >= kInputSources || channel < 0 || channel >= kOutputChannels) return;
    switches_.outDistort[source][channel] = value;
}

void SimUnit::SetMemWord(uint32_t address, uint32_t data) {
    std::lock_guard<std::mutex> lock(mutex_);
    memory_[address] = data;
}

uint32_t SimUnit::MemWord(uint32_t address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = memory_.find(address);
    return it == memory_.end() ? 0 : it->second;
}

void SimUnit::SetKaraoke(int item, uint16_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (item >= 1 && item <= kKaraokeItems) switches_.karaoke[item - 1] = value;
}

SimFlashLoad SimUnit::FlashLoadResult() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return flashLoad_;
}

std::string SimUnit::FlashKeptAside() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return flashAside_;
}

std::string SimUnit::FlashRefusal() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return flashRefusal_;
}

bool SimUnit::PcConnected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pcConnected_;
}

std::vector<SimReceived> SimUnit::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::vector<SimReceived>(received_.begin(), received_.end());
}

void SimUnit::ClearReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
}

size_t SimUnit::PendingReports() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return out_.size();
}

// ---------------------------------------------------------------- replies

void SimUnit::Reply(uint8_t type, uint8_t subcmd, uint8_t op, const std::vector<uint8_t>& data) {
    EmitFrame(BuildFrame(type, subcmd, op, data));
}

void SimUnit::Ack(uint8_t type, uint8_t subcmd, uint8_t status, std::vector<uint8_t> extra) {
    extra.insert(extra.begin(), status);
    Reply(type, subcmd, kOpAck, extra);
}

void SimUnit::EmitFrame(std::vector<uint8_t> frame) {
    if (dropNext_) {
        dropNext_ = false;
        return;
    }
    if (corruptNext_) {
        corruptNext_ = false;
        frame.back() = static_cast<uint8_t>(frame.back() + 1);
    }
    std::vector<uint8_t> stream = std::move(noiseNext_);
    noiseNext_.clear();
    const size_t noiseBytes = stream.size();
    stream.insert(stream.end(), frame.begin(), frame.end());

    if (splitNext_) {
        splitNext_ = false;
        // The first report ends with the first half of the frame; leading
        // zeros are skipped by a receiver hunting for the sync byte.
        const size_t head = noiseBytes + std::max<size_t>(1, frame.size() / 2);
        if (head <= kSimInReportSize) {
            std::vector<uint8_t> first(kSimInReportSize - head, 0);
            first.insert(first.end(), stream.begin(), stream.begin() + head);
            QueueReport(std::move(first), true);
            stream.erase(stream.begin(), stream.begin() + head);
        }
    }
    for (size_t at = 0; at < stream.size(); at += kSimInReportSize) {
        const size_t n = std::min(kSimInReportSize, stream.size() - at);
        std::vector<uint8_t> report(stream.begin() + at, stream.begin() + at + n);
        report.resize(kSimInReportSize, 0);
        QueueReport(std::move(report), true);
    }
}

void SimUnit::QueueReport(std::vector<uint8_t> report, bool costsLatency) {
    const auto now = Clock::now();
    auto readyAt = std::max(now, lastReadyAt_);
    if (costsLatency) readyAt += std::chrono::milliseconds(options_.latencyMs);
    lastReadyAt_ = readyAt;
    out_.push_back({std::move(report), readyAt});
    readable_.notify_all();
}

SimScene* SimUnit::SceneFor(uint8_t scene) {
    if (scene == 0) return &current_;
    if (scene <= kStoredScenes) return &working_[scene - 1];
    return nullptr;
}

// ---------------------------------------------------------------- commands

void SimUnit::Process(const SimReceived& c) {
    switch (c.cmd) {
        case kCmdDsp:
            ProcessDsp(c);
            break;
        case kCmdFlash:
            ProcessFlash(c);
            break;
        case kCmdMcu:
            ProcessMcu(c);
            break;
        case kCmdKtv:
            ProcessKtv(c);
            break;
        default:
            Ack(c.cmd, c.subcmd, kAckNotReady);
            break;
    }
}

namespace {

// Per-channel values of a range command: which byte of a SimScene each
// channel's value lives at, and how many channels exist.
struct RangeField {
    size_t stride;  // bytes per channel on the wire
    int limit;      // channels that exist
    uint8_t* (*at)(SimScene&, int source, int channel);
};

bool RangeFieldFor(uint8_t subcmd, RangeField& f) {
    switch (subcmd) {
        case 0x05:
            f = {8, kOutputChannels, [](SimScene& s, int, int c) { return s.out[c].filter; }};
            return true;
        case 0x07:
            f = {3, kOutputChannels, [](SimScene& s, int, int c) { return s.out[c].delay; }};
            return true;
        case 0x08:
            f = {1, kOutputChannels, [](SimScene& s, int, int c) { return &s.out[c].trim; }};
            return true;
        case 0x09:
            f = {1, kOutputChannels, [](SimScene& s, int, int c) { return &s.out[c].mute; }};
            return true;
        case 0x0A:
            f = {1, kOutputChannels, [](SimScene& s, int, int c) { return &s.out[c].phase; }};
            return true;
        case 0x0B:
            f = {1, kOutputChannels, [](SimScene& s, int src, int c) { return &s.mix[src][c]; }};
            return true;
        case 0x0D:
            f = {1, kOutputChannels, [](SimScene& s, int, int c) { return &s.out[c].type; }};
            return true;
        case 0x12:
            f = {1, kOutputChannels, [](SimScene& s, int, int c) { return &s.out[c].eqBypass; }};
            return true;
        case 0x22:
            f = {1, kMaxInputChannels,
                 [](SimScene& s, int src, int c) { return &s.inputPhase[src][c]; }};
            return true;
        case 0x34:
            f = {1, kOutputChannels, [](SimScene& s, int, int c) { return &s.out[c].solo; }};
            return true;
        case 0x49:
            f = {1, kOutputChannels,
                 [](SimScene& s, int, int c) { return &s.out[c].compressorOn; }};
            return true;
        case 0x4A:
            f = {6, kOutputChannels, [](SimScene& s, int, int c) { return s.out[c].compressor; }};
            return true;
        default:
            return false;
    }
}

}  // namespace

void SimUnit::ProcessDsp(const SimReceived& c) {
    const std::vector<uint8_t>& p = c.payload;
    const size_t n = p.size();
    auto notReady = [&] { Ack(kCmdDsp, c.subcmd, kAckNotReady); };
    auto ready = [&] { Ack(kCmdDsp, c.subcmd, kAckReady); };
    auto update = [&](const std::vector<uint8_t>& data) {
        Reply(kCmdDsp, c.subcmd, kOpUpdate, data);
    };

    RangeField field;
    const bool ranged = RangeFieldFor(c.subcmd, field);

    if (c.optype == kOpSet) {
        // The filter setter addresses one section of one channel; only its
        // getter and reply work over a range.
        if (ranged && c.subcmd != 0x05) {
            // H = scene, source, first, last; then one value per channel.
            SimScene* s = n >= 4 ? SceneFor(p[0]) : nullptr;
            if (s == nullptr || p[1] >= kInputSources) return notReady();
            for (int ch = p[2]; ch <= p[3]; ++ch) {
                const size_t off = 4 + size_t(ch - p[2]) * field.stride;
                if (off + field.stride > n) break;
                if (ch >= field.limit) continue;
                std::memcpy(field.at(*s, p[1], ch), &p[off], field.stride);
                // The trim is taken as attenuation and kept (and reported)
                // as the channel's gain.
                if (c.subcmd == 0x08) s->out[ch].trim = uint8_t(-int(int8_t(p[off])));
            }
            return ready();
        }
        switch (c.subcmd) {
            case 0x01:
                if (n < 1) return notReady();
                switches_.source = p[0];
                return ready();
            case 0x02:
                // The level is taken as dB below the top of the range
                // (+6 dB) and reported as the signed level itself.
                if (n < 1) return notReady();
                switches_.volume = uint8_t(6 - int(p[0]));
                return ready();
            case 0x04:
                if (n < 1) return notReady();
                switches_.mute = p[0];
                return ready();
            case 0x26:
                if (n < 1) return notReady();
                switches_.inputThreshold = p[0];
                return ready();
            case 0x3F:
                if (n < 1) return notReady();
                switches_.ampMute = p[0];
                return ready();
            case 0x4B:
                if (n < 1) return notReady();
                switches_.spkOhm = p[0];
                return ready();
            case 0x4E:
                if (n < 1) return notReady();
                switches_.noiseGate = p[0];
                return ready();
            case 0x45:
                if (n < 2) return notReady();
                switches_.remOut1 = p[0];
                switches_.remOut2 = p[1];
                return ready();
            case 0x05: {  // scene, source, channel, filter, type, freq (hi, lo), slope
                SimScene* s = n >= 8 ? SceneFor(p[0]) : nullptr;
                if (s == nullptr || p[2] >= kOutputChannels) return notReady();
                uint8_t* f = s->out[p[2]].filter;
                if (p[3] == 2)
                    f += 0;  // high-pass
                else if (p[3] == 1)
                    f += 4;  // low-pass
                else
                    return notReady();
                f[0] = p[4];
                f[1] = p[5];
                f[2] = p[6];
                f[3] = p[7];
                return ready();
            }
            case 0x06: {  // scene, source, channel, band, 7 band bytes
                SimScene* s = n >= 11 ? SceneFor(p[0]) : nullptr;
                if (s == nullptr || p[2] >= kOutputChannels || p[3] >= kMaxBands) return notReady();
                std::memcpy(s->out[p[2]].eq[p[3]], &p[4], 7);
                return ready();
            }
            case 0x0E: {  // scene, link, count, count (from, to) pairs
                SimScene* s = n >= 3 ? SceneFor(p[0]) : nullptr;
                if (s == nullptr) return notReady();
                s->link = p[1];
                std::memset(s->linkPairs, 0, sizeof s->linkPairs);
                for (int i = 0; i < p[2] && i < 4 && 4 + 2 * size_t(i) < n; ++i)
                    s->linkPairs[i] = uint8_t((p[3 + 2 * i] & 0x0F) << 4 | (p[4 + 2 * i] & 0x0F));
                return ready();
            }
            case 0x0F: {
                SimScene* s = n >= 2 ? SceneFor(p[0]) : nullptr;
                if (s == nullptr) return notReady();
                s->lock = p[1];
                return ready();
            }
            case 0x11: {  // scene, source, count, channel numbers: bands back to flat
                SimScene* s = n >= 3 ? SceneFor(p[0]) : nullptr;
                if (s == nullptr) return notReady();
                for (size_t i = 0; i < p[2] && 3 + i < n; ++i) {
                    const uint8_t ch = p[3 + i];
                    if (ch >= kOutputChannels) continue;
                    for (int b = 0; b < kMaxBands; ++b)
                        SetBandDefault(s->out[ch].eq[b], kIsoBands[b]);
                }
                return ready();
            }
            case 0x24: {  // scene, source, input, first output, last output, trims
                SimScene* s = n >= 5 ? SceneFor(p[0]) : nullptr;
                if (s == nullptr || p[1] >= kInputSources || p[2] >= kMaxInputChannels)
                    return notReady();
                for (int o = p[3]; o <= p[4] && 5 + size_t(o - p[3]) < n; ++o)
                    if (o < kOutputChannels) s->inputMixTrim[p[1]][p[2]][o] = p[5 + (o - p[3])];
                return ready();
            }
            case 0x42: {  // address, data: 32 bits each, low byte first
                if (n < 8) return notReady();
                memory_[GetU32(&p[0])] = GetU32(&p[4]);
                return ready();
            }
            case 0x47: {  // scene, source, channel, second source, second channel, gain
                SimScene* s = n >= 6 ? SceneFor(p[0]) : nullptr;
                if (s == nullptr || p[1] >= kInputSources || p[2] >= kMixColumns) return notReady();
                std::memcpy(s->csm[p[1]][p[2]], &p[3], 3);
                return ready();
            }
            case 0x4C: {  // scene, source, count, bridge bytes
                SimScene* s = n >= 3 ? SceneFor(p[0]) : nullptr;
                if (s == nullptr) return notReady();
                for (size_t i = 0; i < p[2] && i < size_t(kBridgePairs) && 3 + i < n; ++i)
                    s->bridge[i] = p[3 + i];
                return ready();
            }
            default:
                return notReady();
        }
    }

    if (c.optype != kOpGet) return notReady();

    if (ranged) {
        SimScene* s = n >= 4 ? SceneFor(p[0]) : nullptr;
        if (s == nullptr || p[1] >= kInputSources) return notReady();
        const int first = p[2];
        const int last = std::min<int>(p[3], field.limit - 1);
        if (p[2] > p[3]) return update({p[0], p[1], p[2], p[3]});  // an empty range, as asked
        if (first > last) return notReady();
        // As many channels per report as fit; a longer range takes several.
        const int perFrame = int((kMaxReplyData - 4) / field.stride);
        for (int from = first; from <= last; from += perFrame) {
            const int to = std::min(last, from + perFrame - 1);
            std::vector<uint8_t> data{p[0], p[1], uint8_t(from), uint8_t(to)};
            for (int ch = from; ch <= to; ++ch) {
                const uint8_t* v = field.at(*s, p[1], ch);
                data.insert(data.end(), v, v + field.stride);
            }
            update(data);
        }
        return;
    }

    switch (c.subcmd) {
        case 0x01:
            return update({switches_.source});
        case 0x02:
            return update({switches_.volume});
        case 0x03:
            return update({switches_.subVolume});
        case 0x04:
            return update({switches_.mute});
        case 0x26:
            return update({switches_.inputThreshold});
        case 0x35:
            return update({switches_.speakerConfig});
        case 0x3F:
            return update({switches_.ampMute});
        case 0x45:
            return update({switches_.remOut1, switches_.remOut2});
        case 0x4B:
            return update({switches_.spkOhm});
        case 0x4E:
            return update({switches_.noiseGate});
        case 0x06: {  // scene, source, channel, first band, last band
            SimScene* s = n >= 5 ? SceneFor(p[0]) : nullptr;
            if (s == nullptr || p[2] >= kOutputChannels) return notReady();
            if (p[3] > p[4]) return update({p[0], p[1], p[2], p[3], p[4]});
            const int last = std::min<int>(p[4], kMaxBands - 1);
            if (p[3] > last) return notReady();
            const int perFrame = int((kMaxReplyData - 5) / 7);  // seven bands
            for (int from = p[3]; from <= last; from += perFrame) {
                const int to = std::min(last, from + perFrame - 1);
                std::vector<uint8_t> data{p[0], p[1], p[2], uint8_t(from), uint8_t(to)};
                for (int b = from; b <= to; ++b) {
                    const uint8_t* band = s->out[p[2]].eq[b];
                    data.insert(data.end(), band, band + 7);
                }
                update(data);
            }
            return;
        }
        case 0x0E: {
            SimScene* s = n >= 1 ? SceneFor(p[0]) : nullptr;
            if (s == nullptr) return notReady();
            std::vector<uint8_t> data{p[0], s->link};
            data.insert(data.end(), s->linkPairs, s->linkPairs + 4);
            return update(data);
        }
        case 0x0F: {
            SimScene* s = n >= 1 ? SceneFor(p[0]) : nullptr;
            if (s == nullptr) return notReady();
            return update({p[0], s->lock});
        }
        case 0x24: {
            SimScene* s = n >= 5 ? SceneFor(p[0]) : nullptr;
            if (s == nullptr || p[1] >= kInputSources || p[2] >= kMaxInputChannels)
                return notReady();
            const int last = std::min<int>(p[4], kOutputChannels - 1);
            if (p[3] <= p[4] && p[3] > last) return notReady();
            std::vector<uint8_t> data{p[0], p[1], p[2], p[3], p[3] > p[4] ? p[4] : uint8_t(last)};
            for (int o = p[3]; o <= last; ++o) data.push_back(s->inputMixTrim[p[1]][p[2]][o]);
            return update(data);
        }
        case 0x27: {  // first, last; two bytes per input
            if (n < 2) return notReady();
            const int last = std::min<int>(p[1], kMaxInputChannels - 1);
            if (p[0] <= p[1] && p[0] > last) return notReady();
            std::vector<uint8_t> data{p[0], p[0] > p[1] ? p[1] : uint8_t(last)};
            for (int ch = p[0]; ch <= last; ++ch) {
                data.push_back(switches_.inputNoise[ch][0]);
                data.push_back(switches_.inputNoise[ch][1]);
            }
            return update(data);
        }
        case 0x40:
        case 0x41: {  // H asked; the reply carries source, first, last and the flags
            if (n < 4 || p[1] >= kInputSources) return notReady();
            const int limit = c.subcmd == 0x40 ? kMaxInputChannels : kOutputChannels;
            const int last = std::min<int>(p[3], limit - 1);
            if (p[2] <= p[3] && p[2] > last) return notReady();
            std::vector<uint8_t> data{p[1], p[2], p[2] > p[3] ? p[3] : uint8_t(last)};
            for (int ch = p[2]; ch <= last; ++ch)
                data.push_back(c.subcmd == 0x40 ? switches_.inDistort[p[1]][ch]
                                                : switches_.outDistort[p[1]][ch]);
            return update(data);
        }
        case 0x42: {  // address (then four zero bytes)
            if (n < 4) return notReady();
            const uint32_t address = GetU32(&p[0]);
            auto it = memory_.find(address);
            std::vector<uint8_t> data(p.begin(), p.begin() + 4);
            PutU32(data, it == memory_.end() ? 0 : it->second);
            return update(data);
        }
        case 0x47: {  // scene, source, channel, 0, 0, 0
            SimScene* s = n >= 3 ? SceneFor(p[0]) : nullptr;
            if (s == nullptr || p[1] >= kInputSources || p[2] >= kMixColumns) return notReady();
            const uint8_t* v = s->csm[p[1]][p[2]];
            return update({p[0], p[1], p[2], v[0], v[1], v[2]});
        }
        case 0x4C: {  // scene, source, count
            SimScene* s = n >= 3 ? SceneFor(p[0]) : nullptr;
            if (s == nullptr) return notReady();
            const uint8_t count = std::min<uint8_t>(p[2], kBridgePairs);
            std::vector<uint8_t> data{p[0], p[1], count};
            data.insert(data.end(), s->bridge, s->bridge + count);
            return update(data);
        }
        default:
            return notReady();
    }
}

void SimUnit::ProcessFlash(const SimReceived& c) {
    const std::vector<uint8_t>& p = c.payload;
    const size_t n = p.size();
    auto notReady = [&] { Ack(kCmdFlash, c.subcmd, kAckNotReady); };
    auto validScene = [](uint8_t scene) { return scene >= 1 && scene <= kStoredScenes; };

    if (c.optype == kOpSet) {
        switch (c.subcmd) {
            case 0x03:  // flash upgrade start (4 header bytes)
                return Ack(kCmdFlash, c.subcmd, upgradeAnswer_);
            case 0x08: {  // save: scene, immediately
                if (n < 2 || !validScene(p[0])) return notReady();
                const int i = p[0] - 1;
                // 0: store the current configuration; otherwise the scene's own
                // working copy, which setters addressed with its number filled.
                if (p[1] == 0) working_[i] = current_;
                flash_.scenes[i] = working_[i];
                flash_.validMask = uint16_t(flash_.validMask | (1u << i));
                flash_.currentSceneId = p[0];
                SaveFlash();
                return Ack(kCmdFlash, c.subcmd, kAckReady, {p[0]});
            }
            case 0x09: {  // read: from, to
                if (n < 2) return notReady();
                if (p[0] == 0 && p[1] == 0)
                    return Ack(kCmdFlash, c.subcmd, kAckReady, {p[0], p[1]});
                if (!validScene(p[0]) || (p[1] != 0 && p[1] != 255)) return notReady();
                const int i = p[0] - 1;
                working_[i] = flash_.scenes[i];
                if (p[1] == 0) {
                    current_ = flash_.scenes[i];
                    flash_.currentSceneId = p[0];
                    SaveFlash();
                }
                return Ack(kCmdFlash, c.subcmd, kAckReady, {p[0], p[1]});
            }
            case 0x0A: {  // delete: scene
                if (n < 1 || !validScene(p[0])) return notReady();
                const int i = p[0] - 1;
                flash_.scenes[i] = DefaultScene();
                working_[i] = flash_.scenes[i];
                std::memset(flash_.names[i], 0xFF, kSceneNameBytes);
                flash_.validMask = uint16_t(flash_.validMask & ~(1u << i));
                if (flash_.currentSceneId == p[0]) flash_.currentSceneId = 0;
                SaveFlash();
                return Ack(kCmdFlash, c.subcmd, kAckReady, {p[0]});
            }
            case 0x0B: {  // name: scene, length, bytes
                if (n < 2 || !validScene(p[0])) return notReady();
                const size_t len = std::min<size_t>({p[1], n - 2, size_t(kSceneNameBytes)});
                std::memset(flash_.names[p[0] - 1], 0, kSceneNameBytes);
                std::memcpy(flash_.names[p[0] - 1], &p[2], len);
                SaveFlash();
                return Ack(kCmdFlash, c.subcmd, kAckReady, {p[0]});
            }
            default:
                return notReady();
        }
    }
    if (c.optype != kOpGet) return notReady();
    switch (c.subcmd) {
        case 0x0B: {
            if (n < 1 || !validScene(p[0])) return notReady();
            std::vector<uint8_t> data{p[0]};
            data.insert(data.end(), flash_.names[p[0] - 1],
                        flash_.names[p[0] - 1] + kSceneNameBytes);
            return Reply(kCmdFlash, c.subcmd, kOpUpdate, data);
        }
        case 0x0E:
            return Reply(kCmdFlash, c.subcmd, kOpUpdate, {flash_.currentSceneId});
        case 0x0F:
            return Reply(kCmdFlash, c.subcmd, kOpUpdate,
                         {uint8_t(flash_.validMask >> 8), uint8_t(flash_.validMask)});
        default:
            return notReady();
    }
}

void SimUnit::ProcessMcu(const SimReceived& c) {
    const std::vector<uint8_t>& p = c.payload;
    switch (c.subcmd) {
        case 0x1F:  // PC_Connect: the tool does not wait, so the unit stays silent
            if (c.optype == kOpSet && !p.empty()) pcConnected_ = p[0] != 0;
            return;
        case 0x08:  // handshake
            return Reply(
                kCmdMcu, 0x08, kOpUpdate,
                {uint8_t(options_.bootloader ? kBootloaderMark : 0x00), uint8_t(options_.model),
                 uint8_t(options_.fwMain), uint8_t(options_.fwSub)});
        case 0x90:  // factory default
            if (c.optype != kOpSet) break;
            FactoryDefault();
            Ack(kCmdMcu, c.subcmd, kAckReady);
            if (options_.restartMs > 0) restartPending_ = true;
            return;
        case 0x92:  // ACC delay
            if (c.optype == kOpGet) return Reply(kCmdMcu, 0x92, kOpUpdate, {switches_.acc});
            if (c.optype == kOpSet && !p.empty()) {
                switches_.acc = p[0];
                return Ack(kCmdMcu, c.subcmd, kAckReady);
            }
            break;
        case 0x01:
        case 0xA0:  // enter the upgrade mode: the unit then runs its boot loader
            if (c.optype != kOpSet) break;
            if (upgradeAnswer_ == kAckReady) options_.bootloader = true;
            return Ack(kCmdMcu, c.subcmd, upgradeAnswer_);
        case 0x02:
        case 0xA1:  // upgrade start
            if (c.optype != kOpSet) break;
            return Ack(kCmdMcu, c.subcmd, upgradeAnswer_);
        case 0x03:
        case 0x04:
        case 0xA2:
        case 0xA3:  // image transfer steps
            return Ack(kCmdMcu, c.subcmd, kAckReady);
        default:
            break;
    }
    Ack(kCmdMcu, c.subcmd, kAckNotReady);
}

void SimUnit::ProcessKtv(const SimReceived& c) {
    const std::vector<uint8_t>& p = c.payload;
    const int item = c.subcmd;
    if (item < 1 || item > kKaraokeItems) return Ack(kCmdKtv, c.subcmd, kAckNotReady);
    uint16_t& v = switches_.karaoke[item - 1];
    if (c.optype == kOpGet) {
        if (item == 5) return Reply(kCmdKtv, c.subcmd, kOpUpdate, {uint8_t(v >> 8), uint8_t(v)});
        return Reply(kCmdKtv, c.subcmd, kOpUpdate, {uint8_t(v)});
    }
    if (c.optype == kOpSet && !p.empty()) {
        v = item == 5 && p.size() >= 2 ? uint16_t(p[0] << 8 | p[1]) : p[0];
        return Ack(kCmdKtv, c.subcmd, kAckReady);
    }
    Ack(kCmdKtv, c.subcmd, kAckNotReady);
}

void SimUnit::FactoryDefault() {
    // The live settings go back to the factory state; measurements (noise,
    // distortion), the DSP memory and the scenes stored in flash stay.
    current_ = DefaultScene();
    SimSwitches fresh;
    std::memcpy(fresh.inputNoise, switches_.inputNoise, sizeof fresh.inputNoise);
    std::memcpy(fresh.inDistort, switches_.inDistort, sizeof fresh.inDistort);
    std::memcpy(fresh.outDistort, switches_.outDistort, sizeof fresh.outDistort);
    switches_ = fresh;
    for (int i = 0; i < kStoredScenes; ++i) working_[i] = flash_.scenes[i];
    flash_.currentSceneId = 0;
    SaveFlash();
}

// ---------------------------------------------------------------- flash file

void SimUnit::LoadFlash() {
    flashPath_ = options_.flashFile;
    auto refuse = [this](const std::string& why) {
        flashLoad_ = SimFlashLoad::Refused;
        flashRefusal_ = why;
        LogPrint("SimUnit: flash file %s refused (%s); the flash lives in memory only\n",
                 options_.flashFile.c_str(), why.c_str());
    };
    // Looked at before it is opened: a FIFO would block the open, a device or
    // a huge file would never end.
    struct stat st;
    if (lstat(flashPath_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // The file a link names is the flash, so that saving keeps the link.
        char resolved[PATH_MAX];
        if (realpath(flashPath_.c_str(), resolved) != nullptr) flashPath_ = resolved;
    }
    if (stat(flashPath_.c_str(), &st) != 0) {
        if (errno != ENOENT) return refuse(std::strerror(errno));
        LogPrint("SimUnit: no flash file %s, the flash starts empty\n", flashPath_.c_str());
        flashLoad_ = SimFlashLoad::Missing;
        return;
    }
    if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
    const size_t limit = FlashFileLimit();
    if (uint64_t(st.st_size) > limit)
        return refuse(std::to_string(st.st_size) + " bytes, a flash image has " +
                      std::to_string(FlashFileSize()));
    const int fd = open(flashPath_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    // Another file may have been put in its place meanwhile; and whatever it
    // holds, no more than the limit is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return refuse("not a regular file");
    }
    std::vector<uint8_t> bytes(limit + 1);
    size_t got = 0;
    int readError = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readError = errno;
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    if (readError != 0) return refuse(std::strerror(readError));
    if (got > limit) return refuse("larger than a flash image");
    bytes.resize(got);

    const size_t expected = FlashFileSize();
    if (bytes.size() != expected ||
        std::memcmp(bytes.data(), kFlashMagic, sizeof kFlashMagic) != 0 ||
        GetU32(&bytes[16]) != kFlashVersion || GetU32(&bytes[20]) != sizeof(SimScene) ||
        GetU32(&bytes[expected - 4]) != Fnv1a(bytes.data(), expected - 4)) {
        // Kept aside before anything is written over it: it may be all that
        // is left of someone's scenes.
        const std::string aside = FreeAsideName(flashPath_);
        if (aside.empty() || std::rename(flashPath_.c_str(), aside.c_str()) != 0)
            return refuse(std::string("damaged, and it cannot be kept aside: ") +
                          (aside.empty() ? "no free name" : std::strerror(errno)));
        flashLoad_ = SimFlashLoad::Damaged;
        flashAside_ = aside;
        LogPrint("SimUnit: flash file %s is damaged, kept as %s; the flash starts empty\n",
                 flashPath_.c_str(), aside.c_str());
        return;
    }
    const uint8_t* at = bytes.data() + 24;
    SimFlash loaded;
    loaded.validMask = uint16_t(at[0] | at[1] << 8);
    loaded.currentSceneId = at[2];
    at += 3;
    std::memcpy(loaded.names, at, sizeof loaded.names);
    at += sizeof loaded.names;
    std::memcpy(loaded.scenes, at, sizeof loaded.scenes);
    if (loaded.currentSceneId > kStoredScenes) loaded.currentSceneId = 0;
    flash_ = loaded;
    flashLoad_ = SimFlashLoad::Loaded;
    LogPrint("SimUnit: flash loaded from %s, valid mask 0x%04x\n", flashPath_.c_str(),
             flash_.validMask);
}

void SimUnit::SaveFlash() {
    // A refused file is never written: it was no flash image of ours.
    if (flashPath_.empty() || flashLoad_ == SimFlashLoad::Refused) return;
    const std::string& path = flashPath_;
    std::vector<uint8_t> bytes(kFlashMagic, kFlashMagic + sizeof kFlashMagic);
    PutU32(bytes, kFlashVersion);
    PutU32(bytes, sizeof(SimScene));
    bytes.push_back(uint8_t(flash_.validMask));
    bytes.push_back(uint8_t(flash_.validMask >> 8));
    bytes.push_back(flash_.currentSceneId);
    const auto* names = reinterpret_cast<const uint8_t*>(flash_.names);
    bytes.insert(bytes.end(), names, names + sizeof flash_.names);
    const auto* scenes = reinterpret_cast<const uint8_t*>(flash_.scenes);
    bytes.insert(bytes.end(), scenes, scenes + sizeof flash_.scenes);
    PutU32(bytes, Fnv1a(bytes.data(), bytes.size()));

    // Write beside and rename, so that a crash never leaves half a flash. A
    // stale temporary is removed and a new one made, never opened as found
    // (it could be a FIFO or a link).
    const std::string temp = path + ".tmp";
    unlink(temp.c_str());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    if (fd >= 0) ok = (close(fd) == 0) && ok;
    if (!ok) {
        LogPrint("SimUnit: cannot write flash file %s: %s\n", temp.c_str(), std::strerror(errno));
        unlink(temp.c_str());
        return;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        LogPrint("SimUnit: cannot replace flash file %s: %s\n", path.c_str(), std::strerror(errno));
}
