#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "model/scene_config.h"

// The simulated VELDORAN-6.8: the unit's side of the USB protocol, written from
// the wire tables alone. A command goes in as one 65-byte output report; the
// unit checks its frame (a bad checksum is ignored), acts on it and queues
// zero or more 64-byte input reports for whoever reads next. Nothing here
// knows about the tool's encoders or decoders.
//
// Everything is thread-safe: one writer, one reader and any number of test or
// control threads may use one unit at once.

inline constexpr size_t kSimOutReportSize = 65;  // report id + 64 bytes
inline constexpr size_t kSimInReportSize = 64;

// Wire codes the unit speaks.
namespace simwire {
inline constexpr uint8_t kSync0 = 0xAA;
inline constexpr uint8_t kSync1 = 0x55;
inline constexpr uint8_t kCmdDsp = 1;
inline constexpr uint8_t kCmdFlash = 2;
inline constexpr uint8_t kCmdMcu = 3;
inline constexpr uint8_t kCmdDspDWrite = 4;
inline constexpr uint8_t kCmdKtv = 7;
inline constexpr uint8_t kOpSet = 0xBB;
inline constexpr uint8_t kOpGet = 0x66;
inline constexpr uint8_t kOpUpdate = 0xDD;
inline constexpr uint8_t kOpAck = 0xEE;
inline constexpr uint8_t kAckReady = 0x0A;
inline constexpr uint8_t kAckNotReady = 0x60;
inline constexpr uint8_t kBootloaderMark = 0xF0;  // handshake d0 of a unit in its boot loader
// A reply frame is L + 4 bytes and must fit one report: L <= 60, so at most
// 57 data bytes follow subcmd and op.
inline constexpr size_t kMaxReplyData = 57;
}  // namespace simwire

// One output channel as the unit holds it: the bytes it was sent, laid out
// the way its replies carry them.
struct SimChannel {
    uint8_t filter[8];  // hp type, hp freq (hi, lo), hp slope, lp type, lp freq (hi, lo), lp slope
    uint8_t eq[kMaxBands][7];  // freq (hi, lo), Q int, Q thousandths (hi, lo), gain+18 int, tenths
    uint8_t delay[3];          // ms int, thousandths (hi, lo)
    uint8_t trim;              // whole dB, signed
    uint8_t mute;
    uint8_t phase;
    uint8_t type;  // speaker role code
    uint8_t eqBypass;
    uint8_t solo;
    uint8_t compressorOn;
    uint8_t compressor[6];  // threshold int, tenths, attack (hi, lo), release s, tenths
};

// One complete parameter set: the current configuration or a stored scene.
// Plain bytes only, so that it can be stored in the flash file as it is.
struct SimScene {
    SimChannel out[kOutputChannels];
    uint8_t mix[kInputSources][kOutputChannels];  // bit i: input i routed to the output
    uint8_t inputMixTrim[kInputSources][kMaxInputChannels][kOutputChannels];
    uint8_t inputPhase[kInputSources][kMaxInputChannels];
    uint8_t csm[kInputSources][kMixColumns][3];  // second source, second channel, gain + 32
    uint8_t link;
    uint8_t linkPairs[4];  // pair i as (from << 4) | to; reported as the link reply's 4 bytes
    uint8_t lock;
    uint8_t bridge[kBridgePairs];
};
static_assert(std::is_trivially_copyable_v<SimScene>);

// Unit-wide settings that no scene number addresses.
struct SimSwitches {
    uint8_t source = 81;    // unit source code (81 + source index)
    uint8_t volume = 0xEC;  // main volume as the unit reports it: dB, signed (-20: position 40)
    uint8_t subVolume = 0;
    uint8_t mute = 0;
    uint8_t ampMute = 0;
    uint8_t remOut1 = 0;
    uint8_t remOut2 = 0;
    uint8_t spkOhm = 0;
    uint8_t noiseGate = 0;
    uint8_t speakerConfig = 0;
    uint8_t acc = 0;                                // ACC delay, signed in replies
    uint8_t inputThreshold = 0xC4;                  // -60 dBu, signed
    uint8_t inputNoise[kMaxInputChannels][2] = {};  // level = (b0 - 100) + b1 / 10
    uint8_t inDistort[kInputSources][kMaxInputChannels] = {};
    uint8_t outDistort[kInputSources][kOutputChannels] = {};
    uint16_t karaoke[kKaraokeItems] = {60, 60, 0, 0, 0, 0, 0, 0, 0, 0};  // items 1-10
};

// The unit's flash: ten scenes, their names, the valid mask and the current
// scene number. Names of empty scenes read as erased flash (0xFF).
struct SimFlash {
    SimScene scenes[kStoredScenes];
    uint8_t names[kStoredScenes][kSceneNameBytes];
    uint16_t validMask = 0;  // bit n-1: scene n holds a saved configuration
    uint8_t currentSceneId = 0;
};

// One report as the unit received it, parsed.
struct SimReceived {
    std::vector<uint8_t> report;  // the bytes written, report id first
    bool valid = false;           // sync, length and checksum all right
    uint8_t cmd = 0;
    uint8_t subcmd = 0;
    uint8_t optype = 0;
    std::vector<uint8_t> payload;
};

struct SimIdentity {
    // An empty string is a failed read, on every transport.
    std::string manufacturer = "Corvel";
    std::string product = "VELDORAN-6.8";
    std::string serial = "CV68-000001";
    std::string indexed1 = "Corvel DSP Audio";
};

struct SimUnitOptions {
    int model = 89;
    int fwMain = 1;
    int fwSub = 20;
    bool bootloader = false;  // handshake reports the abnormal (boot loader) state
    int latencyMs = 0;        // per report, each way; 1 models a full-speed link
    std::string flashFile;    // empty: the flash lives in memory only
    // After a factory default the unit restarts: once its acknowledgement is
    // read it drops off the bus for this long, then can be opened again.
    // 0: it stays on the bus.
    int restartMs = 1500;
};

// What became of the flash file at start. Missing and Damaged start with an
// empty flash that is saved to the file; a damaged file is first kept aside
// (FILE.damaged-N). Refused: not a regular file, larger than a flash image,
// unreadable, or damaged and impossible to keep aside; the flash then lives
// in memory only and the file is never written.
enum class SimFlashLoad { InMemory, Loaded, Missing, Damaged, Refused };

class SimUnit {
  public:
    using Clock = std::chrono::steady_clock;

    explicit SimUnit(const SimUnitOptions& options = {});
    ~SimUnit();
    SimUnit(const SimUnit&) = delete;
    SimUnit& operator=(const SimUnit&) = delete;

    // ---- transport side (SimPort and the socket server) ----

    // One output report. Returns length, or -1 while the unit is unplugged.
    int Write(const uint8_t* report, size_t length);
    // Waits up to timeoutMs for the next input report and copies at most
    // length bytes of it. Bytes copied, 0 on time-out, -1 when unplugged or
    // when *cancel becomes true (checked on every wake; see WakeReaders).
    int Read(uint8_t* buffer, size_t length, int timeoutMs,
             const std::atomic<bool>* cancel = nullptr);
    // Wakes every blocked Read so that it re-checks its cancel flag.
    void WakeReaders();
    // On the bus and not restarting.
    bool Present() const;
    // Away for a restart (after a factory default); it comes back by itself.
    bool Restarting() const;
    // Removal and re-insertion of the cable. Unplugging discards queued reports.
    void Unplug();
    void Replug();
    SimIdentity Identity() const;
    void SetIdentity(const SimIdentity& identity);

    // ---- behaviour settings ----

    void SetModel(int model);
    void SetFirmware(int main, int sub);
    void SetBootloader(bool on);
    void SetLatencyMs(int ms);
    void SetRestartMs(int ms);
    // Status byte answered to the upgrade enter and start commands
    // (ACK_READY by default, or ACK_NOT_READY).
    void SetUpgradeAnswer(uint8_t status);

    // ---- faults, each applied to the next frame the unit sends ----

    void DropNextReply();
    void CorruptNextReply();  // wrong checksum
    void SplitNextFrame();    // the frame straddles two reports
    void NoiseBeforeNextFrame(std::vector<uint8_t> noise = {0x13, 0x00, 0x55, 0x37});
    // The unit disappears once it has taken n more commands (0: now).
    void UnplugAfter(int commands);
    // The nth command from now (1: the next) is taken but neither acted on
    // nor answered, as a unit that missed it would.
    void IgnoreCommand(int nth);

    // ---- unsolicited reports ----

    void SendPing();             // MCU 0x93 report
    void SendKaraoke(int item);  // the stored value of karaoke item 1-10
    void SendFrame(uint8_t type, uint8_t subcmd, uint8_t op, const std::vector<uint8_t>& data);
    void SendRawReport(const std::vector<uint8_t>& bytes);  // padded to 64, no faults applied

    // ---- state, for tests and the program ----

    // scene 0: the current configuration; 1-10: the unit's working copy of
    // that stored scene (what getters with that scene number answer).
    SimScene Scene(int scene) const;
    void EditScene(int scene, const std::function<void(SimScene&)>& edit);
    SimFlash Flash() const;
    SimSwitches Switches() const;
    void EditSwitches(const std::function<void(SimSwitches&)>& edit);
    void SetInputNoise(int channel, uint8_t b0, uint8_t b1);
    void SetInputDistort(int source, int channel, uint8_t value);
    void SetOutputDistort(int source, int channel, uint8_t value);
    void SetMemWord(uint32_t address, uint32_t data);
    uint32_t MemWord(uint32_t address) const;
    void SetKaraoke(int item, uint16_t value);
    bool PcConnected() const;  // last PC_Connect value
    SimFlashLoad FlashLoadResult() const;
    std::string FlashKeptAside() const;  // where a damaged flash file went
    std::string FlashRefusal() const;    // why the flash file was refused

    // The reports received, in order (bad ones included, valid = false); the
    // latest kReceivedKept of them, so that a long-running unit stays small.
    static constexpr size_t kReceivedKept = 65536;
    std::vector<SimReceived> Received() const;
    void ClearReceived();
    size_t PendingReports() const;

    // The unit's factory state of one scene and of the switches.
    static SimScene DefaultScene();

  private:
    struct Pending {
        std::vector<uint8_t> report;  // 64 bytes
        std::chrono::steady_clock::time_point readyAt;
    };

    void Process(const SimReceived& command);
    void ProcessDsp(const SimReceived& c);
    void ProcessFlash(const SimReceived& c);
    void ProcessMcu(const SimReceived& c);
    void ProcessKtv(const SimReceived& c);
    void Reply(uint8_t type, uint8_t subcmd, uint8_t op, const std::vector<uint8_t>& data);
    void Ack(uint8_t type, uint8_t subcmd, uint8_t status, std::vector<uint8_t> extra = {});
    void EmitFrame(std::vector<uint8_t> frame);
    void QueueReport(std::vector<uint8_t> report, bool costsLatency);
    SimScene* SceneFor(uint8_t scene);
    void FactoryDefault();
    // Under mutex_: the restart a factory default asked for begins now.
    void BeginRestart(Clock::time_point now);
    bool AwayLocked(Clock::time_point now) const { return !present_ || now < backAt_; }
    void LoadFlash();
    void SaveFlash();

    mutable std::mutex mutex_;
    std::condition_variable readable_;
    std::deque<Pending> out_;
    std::chrono::steady_clock::time_point lastReadyAt_{};
    bool present_ = true;
    bool restartPending_ = false;  // acknowledged a factory default, restarts when read
    Clock::time_point backAt_{};   // away for a restart until then

    SimUnitOptions options_;
    SimIdentity identity_;
    uint8_t upgradeAnswer_;
    bool pcConnected_ = false;
    SimFlashLoad flashLoad_ = SimFlashLoad::InMemory;
    std::string flashPath_;  // the flash file, a link's target in its place
    std::string flashAside_;
    std::string flashRefusal_;

    bool dropNext_ = false;
    bool corruptNext_ = false;
    bool splitNext_ = false;
    std::vector<uint8_t> noiseNext_;
    int unplugAfter_ = -1;
    int ignoreIn_ = -1;

    SimScene current_;
    SimScene working_[kStoredScenes];
    SimFlash flash_;
    SimSwitches switches_;
    std::map<uint32_t, uint32_t> memory_;
    std::deque<SimReceived> received_;
};
