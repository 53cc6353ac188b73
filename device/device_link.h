#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/identity.h"
#include "device/catalogue.h"
#include "device/command.h"
#include "device/decoders.h"
#include "device/hid_port.h"
#include "device/protocol.h"
#include "device/rx_parser.h"
#include "device/sink.h"

// The one object that talks to the unit: transport, the shared reply parser,
// the command queue with its sending thread, the MCU commands and (through
// DspCatalogue) the DSP and flash commands. Commands arrive as values built
// by the dspcmd:: encoders and leave as FrameCommand's reports. Replies are not matched
// to requests: whichever thread reads a report parses it, and the decoders
// hand their records to the sink.
class DeviceLink final : public DspCatalogue {
  public:
    DeviceLink(std::unique_ptr<HidPort> port, Sink sink, const Timing& timing);
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // --- transport ---
    // Opens the first unit on the bus; true when it is now connected (callers
    // may equally test IsConnected()).
    bool OpenHIDDevice();
    // Announces the program's leave (PC_Connect 0) when `announce` is set,
    // then closes. Nothing happens while closed.
    void CloseHIDDevice(bool announce);
    bool IsConnected() const { return connected_.load(); }
    // Frames one command into its report (FrameCommand) and writes it; true
    // when the write succeeded. Never reads.
    bool SendCtrlCommand(const DspCommand& command);
    // The same for a request no encoder builds, given as its parts.
    bool SendCtrlCommand(uint8_t cmd, uint8_t subcmd, uint8_t optype, const uint8_t* payload,
                         uint8_t len);
    // Waits up to timeoutMs for one 64-byte report into `buffer`, runs it
    // through the parser and decodes every complete frame. True when at least
    // one byte was read. A port error or end of stream is the unit's removal:
    // the link closes at once (a write that fails closes it too).
    bool ReadHIDData(uint8_t* buffer, uint32_t timeoutMs);
    // Asks the port whether the unit is still there without taking a report
    // (an idle link hears of nothing otherwise). A unit found gone closes the
    // link. True while connected.
    bool ProbeUnit();
    // The shared receive buffer senders pass to ReadHIDData.
    uint8_t* rx_report() { return rx_report_.get(); }
    // Upgrade start: the ring's indices go back to zero (parser kept).
    void ResetRxRing();

    // Identification strings read by the last OpenHIDDevice (empty = failed).
    const std::wstring& manufacturer() const { return id_strings_[0]; }
    const std::wstring& product() const { return id_strings_[1]; }
    const std::wstring& serial_number() const { return id_strings_[2]; }
    const std::wstring& indexed_string1() const { return id_strings_[3]; }

    // --- queue ---
    void EnableQueue() { queue_enabled_.store(1); }
    void DisableQueue() { queue_enabled_.store(0); }
    bool queue_enabled() const { return queue_enabled_.load() != 0; }
    // 1 once the sending thread has found the queue empty after the last
    // command's read returned; 0 right after every enqueue.
    uint8_t queue_idle() const { return queue_idle_.load(); }
    size_t QueuedCount() const;

    // Queued-or-immediate rule (see DspCatalogue::Submit); a command sent at
    // once waits its CommandWait, resolved from the link's Timing at the send.
    bool Submit(DspCommand command, bool sendNow) override;

    // --- MCU commands ---
    bool PC_Connect(uint8_t value);  // write result; no reply awaited
    // True when the handshake's answer arrived within the reply time; other
    // reports before it (or the halves of a split answer) are read on.
    bool Hand_Connect();
    bool MCU_Factory_Default();  // read result
    void Set_Acc(uint8_t delay, bool sendNow);
    bool Get_Acc();

    // --- state the replies change ---
    // The model number this program serves.
    uint8_t pc_model_id = uint8_t(kModelNumber);
    LinkStatus& status() { return status_; }
    const LinkStatus& status() const { return status_; }
    int32_t model() const { return status_.model.load(); }
    uint8_t mcu_is_normal_mode() const { return status_.mcu_is_normal_mode.load(); }
    uint8_t bootloader_version() const { return status_.bootloader_version.load(); }
    // What the controller checks after a handshake: the unit is ours and runs
    // its normal firmware.
    bool HandshakeAccepted() const {
        return model() == int32_t(pc_model_id) && mcu_is_normal_mode() == 1;
    }
    // CMD_DSP OP_GET commands sent so far (log numbering).
    uint32_t dsp_get_count() const { return dsp_get_counter_.load(); }

  private:
    // The port failed under an open link: the unit is gone, the link closes.
    void DropLostUnit(const char* where, int session);
    bool Dispatch(DspCommand command, bool sendNow, uint32_t waitMs);
    void McuCmdThread();
    void ProcessFrame(uint8_t length, uint8_t type, const uint8_t* payload);
    static void LogQueueItem(const DspCommand& item);

    std::unique_ptr<HidPort> port_;  // kept for the link's lifetime: closing never frees it
    Sink sink_;
    LinkStatus status_;

    std::mutex lifecycle_mutex_;  // open/close against each other
    // The thread inside an open or close (under lifecycle_mutex_), so that a
    // failure it causes itself does not wait for its own lock.
    std::atomic<std::thread::id> lifecycle_owner_{};
    struct LifecycleOwner {
        explicit LifecycleOwner(std::atomic<std::thread::id>& owner) : owner_(owner) {
            owner_.store(std::this_thread::get_id());
        }
        ~LifecycleOwner() { owner_.store(std::thread::id()); }
        std::atomic<std::thread::id>& owner_;
    };
    std::atomic<bool> connected_{false};
    std::atomic<int> handle_id_{0};  // numbers each successful open for the log
    std::array<std::wstring, 4> id_strings_;

    std::atomic<uint32_t> WRITE_ROPRT{0};
    std::atomic<uint32_t> dsp_get_counter_{0};

    std::unique_ptr<uint8_t[]> rx_report_;
    // One reader at a time, so that reports are parsed in the order they were
    // read; a reader waits for its turn at most its own time limit.
    struct ReaderTurn {
        ReaderTurn(DeviceLink& link, std::chrono::steady_clock::time_point deadline);
        ~ReaderTurn();
        bool held = false;

      private:
        DeviceLink& link_;
    };
    std::mutex reader_mutex_;
    std::condition_variable reader_cv_;
    bool reader_busy_ = false;  // under reader_mutex_
    std::mutex parse_mutex_;    // the ring and parser (also taken by ResetRxRing)
    RxParser parser_;

    mutable std::mutex queue_mutex_;
    std::condition_variable queue_cv_;
    // Commands waiting for the sending thread; a payload belongs to the queue
    // until the thread has written (or discarded) it.
    std::deque<DspCommand> queue_;
    std::atomic<uint8_t> thread_running_{0};
    std::atomic<uint8_t> queue_enabled_{0};
    std::atomic<uint8_t> queue_idle_{0};
    std::thread thread_;
};
