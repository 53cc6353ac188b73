// Decoding of CMD_FLASH (scenes and the flash upgrade start), CMD_MCU and
// CMD_KTV replies. The CMD_DSP decoder lives in dsp_decoder.cpp.

#include <algorithm>
#include <memory>

#include "base/log.h"
#include "device/catalogue.h"
#include "device/decoders.h"
#include "device/flash_mcu_replies.h"
#include "device/protocol.h"
#include "device/records.h"

namespace {

// MCU subcommands; the ones the link sends come with device/protocol.h.
constexpr uint8_t kMcuEnterUpgrade = 0x01;
constexpr uint8_t kMcuUpgradeStart = 0x02;
constexpr uint8_t kMcuFlashVersion = 0x0B;
constexpr uint8_t kMcuBootloaderVersion = 0x0C;
constexpr uint8_t kMcuPassword = 0x0D;
constexpr uint8_t kMcuByteString = 0x41;
constexpr uint8_t kMcuInit = 0x60;
constexpr uint8_t kMcuPowerOffTime = 0x91;
constexpr uint8_t kMcuPing = 0x93;
constexpr uint8_t kMcuBlEnterUpgrade = 0xA0;
constexpr uint8_t kMcuBlUpgradeStart = 0xA1;

constexpr uint8_t kHandshakeAbnormal = 0xF0;

void PostMcu(const Sink& sink, uint8_t subcmd, std::unique_ptr<Record> record) {
    PostRecord(sink, Target::Main, WM_READ_MCU_VALUE, subcmd, std::move(record));
}

// Copies up to `room` of the `claimed` bytes starting at data byte `at`,
// never past what arrived. Returns how many were copied.
int CopyClaimed(const ReplyView& r, size_t at, int claimed, uint8_t* out, int room,
                const char* what) {
    const size_t arrived = r.dataSize() > at ? r.dataSize() - at : 0;
    const int n = std::min({claimed, room, int(arrived)});
    if (n < claimed) {
        LogPrint("%s: length(%d) cut to %d (room %d, %zu bytes arrived)\n", what, claimed, n, room,
                 arrived);
    }
    for (int i = 0; i < n; ++i) out[i] = r.d(at + size_t(i));
    return n;
}

void Password(const ReplyView& r, LinkStatus&, const Sink& sink) {
    if (!ReplyHasData(r, 1, "password")) return;
    auto rec = std::make_unique<McuPassword>();
    const int claimed = r.d(0);
    rec->password_len =
        CopyClaimed(r, 1, claimed, rec->password, kMcuPasswordBytes, "password->len");
    LogPrint("password->len(%d),  pwd-->> ", rec->password_len);
    LogSetTimestamp(false);
    for (int i = 0; i < rec->password_len; ++i) LogPrint("%c", rec->password[i]);
    LogPrint("\n");
    LogSetTimestamp(true);
    // The remark follows the password as the reply placed it.
    const size_t remarkAt = 1 + size_t(claimed);
    if (r.Has(remarkAt + 1)) {
        rec->remark_len =
            CopyClaimed(r, remarkAt + 1, r.d(remarkAt), rec->remark, kMcuRemarkBytes, "remark_len");
    } else {
        LogPrint("password: no remark length in the reply\n");
    }
    LogPrint("password->remark_len(%d),  -->> ", rec->remark_len);
    LogSetTimestamp(false);
    for (int i = 0; i < rec->remark_len; ++i) LogPrint("%c", rec->remark[i]);
    LogPrint("\n");
    LogSetTimestamp(true);
    PostMcu(sink, kMcuPassword, std::move(rec));
}

void Handshake(const ReplyView& r, LinkStatus& status, const Sink& sink) {
    if (!ReplyHasData(r, 1, "MCU_HANDSHAKE")) return;
    if (r.d(0) == kHandshakeAbnormal) {
        status.mcu_is_normal_mode = 0;
        ++status.handshake_answers;
        PostValue(sink, Target::Main, WM_DEVICE_ABNORMAL, 0, 0);
        return;
    }
    if (!ReplyHasData(r, 4, "MCU_HANDSHAKE")) return;
    status.mcu_is_normal_mode = 1;
    status.model = r.d(1);
    ++status.handshake_answers;
    auto rec = std::make_unique<McuHandshakeInfo>();
    rec->model = r.d(1);
    rec->master_version = r.d(2);
    rec->slave_version = r.d(3);
    LogPrint("model = %d, master verion = %d, slave verion = %d\n", rec->model, rec->master_version,
             rec->slave_version);
    PostMcu(sink, kMcuHandshake, std::move(rec));
}

// Acknowledgements of the MCU and boot loader upgrade commands.
void EnterUpgradeAck(const ReplyView& r, LinkStatus& status, const Sink&) {
    if (!ReplyHasData(r, 1, "upgrade acknowledgement")) return;
    if (r.d(0) == ACK_READY) status.sys_upg_status = UPG_START;
}

void UpgradeStartAck(const ReplyView& r, LinkStatus& status, const Sink&) {
    if (!ReplyHasData(r, 1, "upgrade acknowledgement")) return;
    if (r.d(0) == ACK_READY) {
        LogPrint("MCU_UPG_START: ACK_READY\n\n");
        status.sys_upg_status = UPG_READY;
    } else {
        LogPrint("MCU_UPG_START: ACK_NOT_READY\n\n");
        status.sys_upg_status = UPG_FAIL;
    }
}

void FlashVersion(const ReplyView& r, LinkStatus&, const Sink& sink) {
    if (!ReplyHasData(r, 4, "MCU_GET_DSPFLASH_VER")) return;
    auto rec = std::make_unique<McuFlashVersion>();
    for (int i = 0; i < 4; ++i) rec->version[i] = r.d(size_t(i));
    LogPrint("flashver = %02d%02d%02d%02d\n", rec->version[0], rec->version[1], rec->version[2],
             rec->version[3]);
    PostMcu(sink, kMcuFlashVersion, std::move(rec));
}

void BootloaderVersion(const ReplyView& r, LinkStatus& status, const Sink&) {
    if (ReplyHasData(r, 1, "bootloader version")) status.bootloader_version = r.d(0);
}

void ByteString(const ReplyView& r, LinkStatus&, const Sink& sink) {
    if (!ReplyHasData(r, 1, "byte string")) return;
    auto rec = std::make_unique<McuByteString>();
    rec->length =
        uint8_t(CopyClaimed(r, 1, r.d(0), rec->bytes, kMcuByteStringBytes, "byte string length"));
    PostMcu(sink, kMcuByteString, std::move(rec));
}

void PowerOffTime(const ReplyView& r, LinkStatus&, const Sink& sink) {
    if (ReplyHasData(r, 2, "power-off time"))
        PostValue(sink, Target::Main, WM_READ_MCU_VALUE, kMcuPowerOffTime, r.u16(0));
}

void Acc(const ReplyView& r, LinkStatus&, const Sink& sink) {
    if (!ReplyHasData(r, 1, "MCU_ACC")) return;
    LogPrint("MCU_ACC OP=0x%x, delay = %d\n", r.op(), r.s(0));
    PostValue(sink, Target::Main, WM_READ_MCU_VALUE, kMcuAcc, r.s(0));
}

void Ping(const ReplyView&, LinkStatus& status, const Sink& sink) {
    LogPrint("\n post WM_READ_MCU_VALUE + MCU_PING\n");
    status.mcu_is_normal_mode = 0;
    PostValue(sink, Target::Main, WM_READ_MCU_VALUE, kMcuPing, 0);
}

// Upgrade of the flash image: the unit's answer counts only once the image
// is loaded (UPG_START).
void FlashUpgradeStart(const ReplyView& r, LinkStatus& status, const Sink&) {
    if (!ReplyHasData(r, 1, "FLASH UPG_START")) return;
    if (r.d(0) == ACK_READY && status.sys_upg_status == UPG_START) {
        LogPrint("FLASH UPG_START: ACK_READY\n\n");
        status.sys_upg_status = UPG_READY;
    } else if (r.d(0) == ACK_NOT_READY) {
        LogPrint("FLASH UPG_START: ACK_NOT_READY\n\n");
        status.sys_upg_status = UPG_FAIL;
    }
}

// A save or a delete counts when the unit answered ACK_READY; the slot follows.
void SceneSaved(const ReplyView& r, LinkStatus&, const Sink& sink) {
    if (r.d(0) == ACK_READY && ReplyHasData(r, 2, "FLASH_SCENE_SAVE"))
        PostValue(sink, Target::Scene, WM_READ_SENCE_VALUE, r.d(1), 0);
}

void SceneDeleted(const ReplyView& r, LinkStatus&, const Sink& sink) {
    if (r.d(0) == ACK_READY && ReplyHasData(r, 2, "FLASH_SCENE_DELETE"))
        PostValue(sink, Target::Scene, WM_SCENE_DELETED, r.d(1), 0);
}

void SceneId(const ReplyView& r, LinkStatus&, const Sink& sink) {
    if (!ReplyHasData(r, 1, "FLASH_SCENE_ID")) return;
    LogPrint("FLASH_SCENE_ID current scene id = %d\n", r.d(0));
    PostValue(sink, Target::Scene, WM_SCENE_ID, FLASH_SCENE_ID, r.d(0));
}

void SceneValid(const ReplyView& r, LinkStatus&, const Sink& sink) {
    if (!ReplyHasData(r, 2, "FLASH_SCENE_VALID")) return;
    auto rec = std::make_unique<SceneValidMask>();
    rec->mask = r.u16(0);
    LogPrint("FLASH_SCENE_VALID valid scene = %d\n", rec->mask);
    PostRecord(sink, Target::Main, WM_READ_SENCE_VALUE, FLASH_SCENE_VALID, std::move(rec));
}

void SceneName(const ReplyView& r, LinkStatus&, const Sink& sink) {
    if (!ReplyHasData(r, 1 + kSceneNameReplyBytes, "scene_name")) return;
    auto rec = std::make_unique<SceneNameInfo>();
    rec->index = int(r.d(0)) - 1;
    // An erased flash reads back as bytes with the lowest bit set (0xFF): no name.
    bool erased = true;
    for (int i = 0; i < kSceneNameReplyBytes; ++i) {
        rec->name[i] = r.d(1 + size_t(i));
        erased = erased && (rec->name[i] & 1) != 0;
    }
    if (erased) std::fill(std::begin(rec->name), std::end(rec->name), uint8_t(0));
    LogPrint("scene_name->index(%d), name -->> ", rec->index);
    LogSetTimestamp(false);
    for (int i = 0; i < kSceneNameReplyBytes; ++i)
        LogPrint("0x%02x, ", unsigned(int(static_cast<signed char>(r.d(1 + size_t(i))))));
    LogPrint("\n m_payload: ");
    for (int i = 0; i < kSceneNameReplyBytes; ++i) LogPrint("0x%02x, ", r.d(1 + size_t(i)));
    LogPrint("\n");
    LogSetTimestamp(true);
    PostRecord(sink, Target::Main, WM_READ_SENCE_VALUE, FLASH_SCENE_NAME, std::move(rec));
}

constexpr uint8_t U = OP_UPDATE;
constexpr uint8_t A = OP_ACK;

constexpr LinkReply kFlashReplies[] = {
    {FLASH_UPG_START, "FLASH_UPG_START", nullptr, A, FlashUpgradeStart},
    {FLASH_SCENE_SAVE, "FLASH_SCENE_SAVE", nullptr, A, SceneSaved},
    {FLASH_SCENE_READ, "FLASH_SCENE_READ"},
    {FLASH_SCENE_DELETE, "FLASH_SCENE_DELETE", nullptr, A, SceneDeleted},
    {FLASH_SCENE_NAME, "FLASH_SCENE_NAME", nullptr, U, SceneName, true},
    {FLASH_SCENE_ID, "FLASH_SCENE_ID", nullptr, U, SceneId},
    {FLASH_SCENE_VALID, "FLASH_SCENE_VALID", nullptr, U, SceneValid, true},
};

// Rows without a decoder: transfer acknowledgements of commands this program
// does not send, and replies to its own commands that carry nothing.
constexpr LinkReply kMcuReplies[] = {
    {kMcuEnterUpgrade, "MCU_UPG_ENTER", nullptr, A, EnterUpgradeAck},
    {kMcuUpgradeStart, "MCU_UPG_START", nullptr, A, UpgradeStartAck},
    {0x03, "MCU_UPG_TRANSFER_03"},
    {0x04, "MCU_UPG_TRANSFER_04"},
    {0x05, "MCU_IGNORED_05"},
    {0x06, "MCU_IGNORED_06"},
    {0x07, "MCU_IGNORED_07"},
    {kMcuHandshake, "MCU_HANDSHAKE", "MCU_HANDSHAKE\n", U, Handshake, true},
    {0x0A, "MCU_IGNORED_0A"},
    {kMcuFlashVersion, "MCU_GET_DSPFLASH_VER", "MCU_GET_DSPFLASH_VER\n", U, FlashVersion, true},
    {kMcuBootloaderVersion, "MCU_BOOTLOADER_VER", nullptr, U, BootloaderVersion},
    {kMcuPassword, "MCU_PASSWORD", nullptr, U, Password, true},
    {kMcuPcConnect, "MCU_PC_CONNECT"},
    {kMcuByteString, "MCU_BYTE_STRING", nullptr, U, ByteString, true},
    {kMcuInit, "MCU_INIT", "MCU INIT\n"},
    {0x8F, "MCU_IGNORED_8F"},
    {kMcuFactoryDefault, "MCU_FACTORY_DEFAULT"},
    {kMcuPowerOffTime, "MCU_POWER_OFF_TIME", nullptr, U, PowerOffTime, true},
    {kMcuAcc, "MCU_ACC", nullptr, U, Acc, true},
    {kMcuPing, "MCU_PING", "\nMCU_PING\n", U, Ping, true},
    {kMcuBlEnterUpgrade, "MCU_BL_UPG_ENTER", nullptr, A, EnterUpgradeAck},
    {kMcuBlUpgradeStart, "MCU_BL_UPG_START", nullptr, A, UpgradeStartAck},
    {0xA2, "MCU_BL_UPG_TRANSFER_A2"},
    {0xA3, "MCU_BL_UPG_TRANSFER_A3"},
};

template <size_t N>
constexpr bool Ascending(const LinkReply (&rows)[N]) {
    for (size_t i = 1; i < N; ++i)
        if (rows[i - 1].code >= rows[i].code) return false;
    return true;
}
static_assert(Ascending(kFlashReplies), "one row per subcommand, by ascending code");
static_assert(Ascending(kMcuReplies), "one row per subcommand, by ascending code");

// Logs the row's arrival line, then hands a reply of the row's op to its
// decoder; a code without a row is logged as not supported.
void Dispatch(std::span<const LinkReply> rows, const ReplyView& r, LinkStatus& status,
              const Sink& sink) {
    const auto row = std::ranges::lower_bound(rows, r.subcmd(), {}, &LinkReply::code);
    if (row == rows.end() || row->code != r.subcmd()) {
        LogPrint("!!! NOT SUPPORT MSG\n");
        return;
    }
    if (row->arrival) LogPrint("%s", row->arrival);
    if (row->decode && r.op() == row->op) row->decode(r, status, sink);
}

}  // namespace

std::span<const LinkReply> FlashReplies() {
    return kFlashReplies;
}

std::span<const LinkReply> McuReplies() {
    return kMcuReplies;
}

void flash_ack_process(uint8_t length, const uint8_t* payload, LinkStatus& status,
                       const Sink& sink) {
    const ReplyView r(length, payload);
    if (r.size() < 2) {
        LogPrint("flash_ack_process: frame of length %d has no op, dropped\n", length);
        return;
    }
    Dispatch(kFlashReplies, r, status, sink);
}

void mcu_ack_process(uint8_t length, const uint8_t* payload, LinkStatus& status, const Sink& sink) {
    const ReplyView r(length, payload);
    if (r.size() < 2) {
        LogPrint("mcu_ack_process: frame of length %d has no op, dropped\n", length);
        return;
    }
    Dispatch(kMcuReplies, r, status, sink);
}

void ktv_ack_process(uint8_t length, const uint8_t* payload, LinkStatus& status, const Sink& sink) {
    (void)status;
    const ReplyView r(length, payload);
    if (r.size() < 2 || r.op() != OP_UPDATE) return;
    const uint8_t item = r.subcmd();
    const unsigned op = r.op();
    static const char* const kLines[] = {
        nullptr,
        "KTV MIC VOL OP=0x%x, scene=%d, src = %d, mic vol=%d\n",
        "KTV MUSIC_VOL OP=0x%x, scene=%d, src = %d, music vol=%d\n",
        "KTV HOWLING OP=0x%x, scene=%d, src = %d, howling=%d\n",
        "KTV ECHO LEVEL OP=0x%x, scene=%d, src = %d, level=%d\n",
        "KTV ECHO_DELAY OP=0x%x, scene=%d, src = %d, delay=%d\n",
        "KTV REVERB_LEVEL OP=0x%x, scene=%d, src = %d, REVERB_LEVEL=%d\n",
        "KTV REVERB_TIME OP=0x%x, scene=%d, src = %d, time=%d\n",
        "KTV VOICE_CHANGER OP=0x%x, scene=%d, src = %d, voice=%d\n",
    };
    intptr_t value = 0;
    switch (item) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 6:
        case 7:
        case 8:
            if (!ReplyHasData(r, 1, "KTV")) return;
            LogPrint(kLines[item], op, r.d(0), r.d(1), r.d(2));
            value = r.d(0);
            break;
        case 5:
            if (!ReplyHasData(r, 2, "KTV ECHO_DELAY")) return;
            LogPrint(kLines[item], op, r.d(0), r.d(1), r.d(3));
            value = r.u16(0);
            break;
        case 9:
            if (!ReplyHasData(r, 1, "KTV_BASS_GAIN")) return;
            value = r.s(0);
            LogPrint("KTV_BASS_GAIN  low freq gain=%d\n", r.s(0));
            break;
        case 10:
            if (!ReplyHasData(r, 1, "KTV_TREBLE_GAIN")) return;
            value = r.s(0);
            LogPrint("KTV_TREBLE_GAIN treble gain=%d\n", r.s(0));
            break;
        default:
            LogPrint("!!! NOT SUPPORT MSG\n");
            return;
    }
    PostValue(sink, Target::Main, WM_READ_KTV_VALUE, item, value);
}
