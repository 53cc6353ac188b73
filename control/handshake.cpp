#include "control/handshake.h"

#include "device/protocol.h"
#include "device/records.h"

void HandshakeWatch::Observe(const Posted& p) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (p.msg == WM_DEVICE_ABNORMAL) abnormal_ = true;
    if (p.msg == WM_READ_MCU_VALUE && p.wParam == kMcuHandshake) {
        if (auto* h = dynamic_cast<const McuHandshakeInfo*>(p.record.get())) {
            info_ = true;
            model_ = h->model;
            master_ = h->master_version;
            slave_ = h->slave_version;
        }
    }
}

HandshakeReport HandshakeWatch::Judge(bool answered, int expectedModel) const {
    std::lock_guard<std::mutex> guard(mutex_);
    HandshakeReport report;
    report.model = model_;
    report.master = master_;
    report.slave = slave_;
    if (!answered || (!info_ && !abnormal_))
        report.outcome = HandshakeOutcome::NoAnswer;
    else if (abnormal_)
        report.outcome = HandshakeOutcome::BootLoader;
    else if (model_ != expectedModel)
        report.outcome = HandshakeOutcome::OtherModel;
    else
        report.outcome = HandshakeOutcome::Ok;
    return report;
}

HandshakeReport RunHandshake(DeviceLink& link, const HandshakeWatch& watch) {
    link.PC_Connect(1);
    const bool answered = link.Hand_Connect();
    return watch.Judge(answered, int(link.pc_model_id));
}

int HandshakeExitCode(HandshakeOutcome outcome) {
    switch (outcome) {
        case HandshakeOutcome::Ok:
            return 0;
        case HandshakeOutcome::NoAnswer:
            return 4;
        case HandshakeOutcome::OtherModel:
            return 5;
        case HandshakeOutcome::BootLoader:
            return 6;
    }
    return 4;
}
