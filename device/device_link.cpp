#include "device/device_link.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/log.h"
#include "base/timing.h"
#include "device/subcommand_names.h"

namespace {

// Appends "%02x " per byte (or " 0x%02x" for queue dumps) for one log line.
std::string HexLine(const uint8_t* bytes, size_t n, const char* format) {
    std::string out;
    out.reserve(n * 5);
    char cell[8];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(cell, sizeof cell, format, bytes[i]);
        out += cell;
    }
    return out;
}

// Logs a continuation line with the time-stamp prefix switched off.
void LogContinuation(const std::string& text) {
    LogSetTimestamp(false);
    LogPrint("%s", text.c_str());
    LogSetTimestamp(true);
}

}  // namespace

DeviceLink::DeviceLink(std::unique_ptr<HidPort> port, Sink sink, const Timing& timing)
    : DspCatalogue(timing),
      port_(std::move(port)),
      sink_(std::move(sink)),
      rx_report_(new uint8_t[kOutReportSize]()) {
    thread_running_.store(1);
    queue_enabled_.store(1);
    queue_idle_.store(0);
    thread_ = std::thread(&DeviceLink::McuCmdThread, this);
}

DeviceLink::~DeviceLink() {
    {
        std::lock_guard<std::mutex> guard(queue_mutex_);
        thread_running_.store(0);
    }
    queue_cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// ---------------------------------------------------------------- transport

bool DeviceLink::OpenHIDDevice() {
    std::lock_guard<std::mutex> guard(lifecycle_mutex_);
    LifecycleOwner owner(lifecycle_owner_);
    if (connected_.load()) return true;  // already open: a second open would leak the first
    if (!port_->Init()) return false;
    if (!port_->Open(kUnitVendorId, kUnitProductId)) {
        LogPrint("unable to open device\n");
        return false;
    }

    static const HidPort::StringId kIds[4] = {HidPort::StringId::Manufacturer,
                                              HidPort::StringId::Product, HidPort::StringId::Serial,
                                              HidPort::StringId::Indexed1};
    static const char* const kFailed[4] = {
        "Unable to read manufacturer string\n", "Unable to read product string\n",
        "Unable to read serial number string\n", "Unable to read indexed string 1\n"};
    int failures = 0;
    for (int i = 0; i < 4; ++i) {
        std::wstring text;
        if (!port_->GetString(kIds[i], text)) {
            LogPrint("%s", kFailed[i]);
            ++failures;
            text.clear();
        }
        // The identification buffers hold 255 wide characters.
        if (text.size() > 254) text.resize(254);
        id_strings_[size_t(i)] = text;
        switch (i) {
            case 0:
                LogPrint("Manufacturer String: %ls\n", text.c_str());
                break;
            case 1:
                LogPrint("Product String: %ls\n", text.c_str());
                break;
            case 2:
                LogPrint("Serial Number String: (%d) %ls\n", text.empty() ? 0 : int(text[0]),
                         text.c_str());
                break;
            default:
                LogPrint("Indexed String 1: %ls\n", text.c_str());
                break;
        }
    }
    if (failures >= 3) {
        LogPrint("read HID info error, unable open device correctly\n");
        port_->Close();
        return false;
    }
    port_->SetNonBlocking(true);
    ++handle_id_;
    connected_.store(true);
    return true;
}

void DeviceLink::CloseHIDDevice(bool announce) {
    std::lock_guard<std::mutex> guard(lifecycle_mutex_);
    LifecycleOwner owner(lifecycle_owner_);
    if (!connected_.load()) return;
    if (announce) PC_Connect(0);
    connected_.store(false);
    // Unblocks a reader or writer still inside the port; the port object
    // itself lives as long as the link.
    port_->Close();
    // WRITE_ROPRT belongs to whichever sender took it; that sender clears it
    // when its write returns, so it is not cleared here.
    LogPrint("CloseHIDDevice!\n");
}

void DeviceLink::DropLostUnit(const char* where, int session) {
    // A close on this very thread (its announcement failed) finishes the job.
    if (lifecycle_owner_.load() == std::this_thread::get_id()) return;
    std::lock_guard<std::mutex> guard(lifecycle_mutex_);
    // Only the open that failed is closed, not one made since.
    if (handle_id_.load() != session || !connected_.exchange(false)) return;
    LogPrint("%s: the unit is gone (%s), closing the link\n", where,
             WideToUtf8(port_->LastError()).c_str());
    port_->Close();
    LogPrint("CloseHIDDevice!\n");
}

bool DeviceLink::ProbeUnit() {
    if (!connected_.load()) return false;
    const int session = handle_id_.load();
    if (port_->Alive()) return true;
    DropLostUnit("ProbeUnit", session);
    return connected_.load();
}

bool DeviceLink::SendCtrlCommand(uint8_t cmd, uint8_t subcmd, uint8_t optype,
                                 const uint8_t* payload, uint8_t len) {
    DspCommand command{cmd, subcmd, optype, {}, CommandWait::None};
    if (len > 0) {
        if (payload == nullptr) {
            LogPrint("SendCtrlCommand payload of %d bytes does not fit a frame, not sent\n",
                     int(len));
            return false;
        }
        command.payload.assign(payload, payload + len);
    }
    return SendCtrlCommand(command);
}

bool DeviceLink::SendCtrlCommand(const DspCommand& command) {
    const uint8_t subcmd = command.subcmd;
    if (command.type == CMD_DSP && command.op == OP_GET) {
        const uint32_t n = ++dsp_get_counter_;
        if (const char* name = DspSubcommandName(subcmd)) {
            LogPrint("SendCtrlCommand %d, %s\n", int(n), name);
        } else if (subcmd == DSP_MIX_TYPE2) {
            LogPrint("SendCtrlCommand %d, DSP_MIX_TYPE2\n", int(n));
        } else {
            LogPrint("SendCtrlCommand %d, %d\n", int(n), int(subcmd));
        }
    }
    const long long start = TickMs();
    LogPrint("SendCtrlCommand timestart = %ld\n", long(start));
    if (!connected_.load()) return false;
    // A 65-byte report has room for 57 payload bytes after the header and
    // before the checksum; anything longer has no frame.
    const std::optional<OutReport> frame = FrameCommand(command);
    if (!frame) {
        LogPrint("SendCtrlCommand payload of %d bytes does not fit a frame, not sent\n",
                 int(command.payload.size()));
        return false;
    }

    // Take the write flag by one atomic test-and-set; a sender that finds it
    // taken yields until it clears, the time runs out or the unit goes away.
    for (;;) {
        uint32_t expected = 0;
        if (WRITE_ROPRT.compare_exchange_strong(expected, 1)) break;
        if (TickMs() - start > timing_.writeFlagMs) {
            LogPrint("time out, break out send cmd!\n");
            return false;
        }
        if (!connected_.load()) {
            LogPrint("mHidHandle is NULL, break out send cmd!\n");
            return false;
        }
        std::this_thread::yield();
    }

    LogPrint("SendCtrlCommand Cmd:0x%02x, subcmd:0x%02x, optype:0x%02x, len:0x%02x\n", command.type,
             subcmd, command.op, unsigned(command.payload.size()));
    if (LogIsOpen()) {
        LogPrint("begain to write data to devices:\n");
        LogContinuation(HexLine(frame->data(), frame->size(), "%02x ") + "\n");
    }
    LogPrint("set WRITE_ROPRT = TRUE\n");

    if (!connected_.load()) {
        LogPrint("mHidHandle is NULL, can't send cmd\n");
        WRITE_ROPRT.store(0);
        return false;
    }
    const int session = handle_id_.load();
    const int written = port_->Write(frame->data(), frame->size());
    if (written < 0) {
        LogPrint("Write HidDeviceObject = %d errot = %s\n", handle_id_.load(),
                 WideToUtf8(port_->LastError()).c_str());
        WRITE_ROPRT.store(0);
        if (connected_.load()) DropLostUnit("SendCtrlCommand", session);
        return false;
    }
    LogPrint("write data ok! HidDeviceObject = %d\n", handle_id_.load());
    WRITE_ROPRT.store(0);
    return true;
}

DeviceLink::ReaderTurn::ReaderTurn(DeviceLink& link, std::chrono::steady_clock::time_point deadline)
    : link_(link) {
    std::unique_lock<std::mutex> lock(link_.reader_mutex_);
    held = link_.reader_cv_.wait_until(lock, deadline, [this] { return !link_.reader_busy_; });
    if (held) link_.reader_busy_ = true;
}

DeviceLink::ReaderTurn::~ReaderTurn() {
    if (!held) return;
    {
        std::lock_guard<std::mutex> lock(link_.reader_mutex_);
        link_.reader_busy_ = false;
    }
    link_.reader_cv_.notify_one();
}

bool DeviceLink::ReadHIDData(uint8_t* buffer, uint32_t timeoutMs) {
    const long long start = TickMs();
    LogPrint("ReadHIDData timestart = %ld\n", long(start));
    auto elapsed = [start] { return TickMs() - start; };

    // One reader at a time: reports are parsed in the order they were read.
    // Waiting for another reader counts against this read's time.
    ReaderTurn reader(*this,
                      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
    if (!reader.held) {
        LogPrint("ReadHIDData done timeend-timestart = %ld\n", long(elapsed()));
        LogPrint("ReadHIDData NumberOfBytesRead = %d\n", 0);
        return false;
    }

    if (!connected_.load()) {
        LogPrint("mHidHandle is NULL\n");
        return false;
    }
    const int session = handle_id_.load();
    // The port blocks for the time that is left; an error is not retried: on
    // every backend it means the unit is gone (or we closed it), and retrying
    // would only spin until the time ran out.
    const long long left = (long long)timeoutMs - elapsed();
    const int got =
        port_->ReadTimeout(buffer, kInReportSize, int(std::clamp<long long>(left, 0, INT32_MAX)));
    LogPrint("ReadHIDData done timeend-timestart = %ld\n", long(elapsed()));
    LogPrint("ReadHIDData NumberOfBytesRead = %d\n", got);
    if (got < 0 && connected_.load()) DropLostUnit("ReadHIDData", session);
    if (got <= 0) return false;
    const int taken = std::min(got, int(kInReportSize));

    // The ring and parser themselves are also guarded on their own, so that an
    // upgrade can reset the ring without waiting for a blocked read.
    std::lock_guard<std::mutex> parsing(parse_mutex_);
    std::string dump;
    const bool logging = LogIsOpen();
    for (int i = 0; i < taken; ++i) {
        if (!connected_.load()) {
            if (logging) LogContinuation("read data: " + dump + "\n");
            LogPrint("mHidHandle is NULL\n");
            return false;
        }
        if (logging) {
            char cell[4];
            std::snprintf(cell, sizeof cell, "%02x ", buffer[i]);
            dump += cell;
        }
        parser_.push_byte(buffer[i]);
    }
    if (logging) LogContinuation("read data: " + dump + "\n");

    parser_.drain([this] { return connected_.load(); },
                  [this](uint8_t length, uint8_t type, const uint8_t* payload) {
                      ProcessFrame(length, type, payload);
                  });
    return true;
}

void DeviceLink::ResetRxRing() {
    std::lock_guard<std::mutex> guard(parse_mutex_);
    parser_.ResetRing();
}

void DeviceLink::ProcessFrame(uint8_t length, uint8_t type, const uint8_t* payload) {
    switch (type) {
        case CMD_DSP:
            LogPrint("packet_process: packet_type(CMD_DSP)\n");
            dsp_ack_process(length, payload, status_, sink_);
            break;
        case CMD_FLASH:
            LogPrint("packet_process: packet_type(CMD_FLASH)\n");
            flash_ack_process(length, payload, status_, sink_);
            break;
        case CMD_MCU:
            LogPrint("packet_process: packet_type(CMD_MCU)\n");
            mcu_ack_process(length, payload, status_, sink_);
            break;
        case CMD_DSP_DWRITE:
            LogPrint("packet_process: packet_type(CMD_DSP_DWRITE)\n");
            break;
        case CMD_KTV:
            LogPrint("packet_process: packet_type(CMD_KTV)\n");
            ktv_ack_process(length, payload, status_, sink_);
            break;
        default:
            break;  // unknown types are dropped without a word
    }
}

// ---------------------------------------------------------------- queue

size_t DeviceLink::QueuedCount() const {
    std::lock_guard<std::mutex> guard(queue_mutex_);
    return queue_.size();
}

namespace {

uint32_t WaitMs(CommandWait wait, const Timing& timing) {
    switch (wait) {
        case CommandWait::None:
            return 0;
        case CommandWait::Reply:
            return uint32_t(timing.replyMs);
        case CommandWait::Flash:
            return uint32_t(timing.flashMs);
        case CommandWait::FactoryDefault:
            return uint32_t(timing.factoryDefaultMs);
    }
    return 0;
}

}  // namespace

// The catalogue's commands all reach the unit through the link's rule.
bool DeviceLink::Submit(DspCommand command, bool sendNow) {
    const uint32_t waitMs = WaitMs(command.wait, timing_);
    return Dispatch(std::move(command), sendNow, waitMs);
}

bool DeviceLink::Dispatch(DspCommand command, bool sendNow, uint32_t waitMs) {
    if (command.payload.size() > kMaxCommandPayload) {
        LogPrint("SendCtrlCommand payload of %d bytes does not fit a frame, not sent\n",
                 int(command.payload.size()));
        return false;
    }
    if (sendNow) {
        const bool written = SendCtrlCommand(command);
        if (waitMs == 0) return written;
        return ReadHIDData(rx_report_.get(), waitMs);
    }
    if (!queue_enabled_.load()) return false;  // dropped; the payload goes with it
    {
        // The idle flag drops with the enqueue under the queue's lock, so the
        // thread cannot report idle between the two.
        std::lock_guard<std::mutex> guard(queue_mutex_);
        queue_.push_back(std::move(command));
        queue_idle_.store(0);
    }
    queue_cv_.notify_one();
    return true;
}

void DeviceLink::LogQueueItem(const DspCommand& item) {
    LogPrint("get mcmd 0x%02x subcmd 0x%02x optype 0x%02x len 0x%02x cmd_data:", item.type,
             item.subcmd, item.op, unsigned(item.payload.size()));
    if (LogIsOpen())
        LogContinuation(HexLine(item.payload.data(), item.payload.size(), " 0x%02x") + "\n");
}

void DeviceLink::McuCmdThread() {
    LogPrint("McuCmdThread start\n");
    // thread_running was set by the constructor; setting it again here could
    // undo a destructor that ran before this thread was scheduled.
    std::unique_lock<std::mutex> lock(queue_mutex_);
    while (thread_running_.load()) {
        if (queue_.empty()) {
            if (queue_idle_.load() == 0) queue_idle_.store(1);
            queue_cv_.wait(lock, [this] { return !queue_.empty() || !thread_running_.load(); });
            continue;
        }
        DspCommand item = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        LogQueueItem(item);
        SendCtrlCommand(item);
        item.payload.clear();
        item.payload.shrink_to_fit();  // the payload is freed before the wait
        ReadHIDData(rx_report_.get(), uint32_t(timing_.replyMs));
        lock.lock();
    }
    // Whatever is still queued is logged and freed, never sent.
    while (!queue_.empty()) {
        DspCommand item = std::move(queue_.front());
        queue_.pop_front();
        LogQueueItem(item);
    }
    lock.unlock();
    LogPrint("McuCmdThread end\n");
}

// ---------------------------------------------------------------- MCU commands

bool DeviceLink::PC_Connect(uint8_t value) {
    return SendCtrlCommand(dspcmd::PC_Connect(value));
}

bool DeviceLink::Hand_Connect() {
    const uint32_t before = status_.handshake_answers.load();
    SendCtrlCommand(dspcmd::Hand_Connect());
    // The unit may send something else just before its answer, or split the
    // answer over two reports: every report within the reply time is read
    // until one completed the answer.
    const long long deadline = TickMs() + timing_.replyMs;
    while (status_.handshake_answers.load() == before) {
        const long long left = deadline - TickMs();
        if (left <= 0 || !ReadHIDData(rx_report_.get(), uint32_t(left))) break;
    }
    const bool answered = status_.handshake_answers.load() != before;
    if (!answered) LogPrint("Hand_Connect: no handshake answer\n");
    return answered;
}

bool DeviceLink::MCU_Factory_Default() {
    return Submit(dspcmd::MCU_Factory_Default(), true);
}

void DeviceLink::Set_Acc(uint8_t delay, bool sendNow) {
    Submit(dspcmd::Set_Acc(delay), sendNow);
}

bool DeviceLink::Get_Acc() {
    return Submit(dspcmd::Get_Acc(), true);
}
