#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "control/controller_model.h"
#include "control/report_apply.h"
#include "device/device_link.h"
#include "simulator/sim_unit.h"
#include "tests/device/link_test_support.h"
#include "units/sim_port.h"

// A link on a simulated unit whose notifications are kept in arrival order,
// to be applied afterwards the way the window thread would.
struct ReadBackRig {
    explicit ReadBackRig(const SimUnitOptions& options = {})
        : unit(std::make_shared<SimUnit>(options)) {
        link = std::make_unique<DeviceLink>(
            std::make_unique<SimPort>(unit),
            [this](Posted p) {
                std::lock_guard<std::mutex> guard(mutex);
                posts.push_back(std::move(p));
            },
            timing);
    }
    void ApplyAll(ControllerModel& m) {
        std::vector<Posted> taken;
        {
            std::lock_guard<std::mutex> guard(mutex);
            taken.swap(posts);
        }
        for (const Posted& p : taken) ApplyReport(m, p, link->mcu_is_normal_mode() == 1);
    }
    // (packet type, subcommand) of every valid command the unit received.
    std::vector<std::pair<int, int>> Requests() const {
        std::vector<std::pair<int, int>> out;
        for (const SimReceived& r : unit->Received())
            if (r.valid) out.emplace_back(r.cmd, r.subcmd);
        return out;
    }

    ShortTiming timing{300, 100};
    std::shared_ptr<SimUnit> unit;
    std::mutex mutex;
    std::vector<Posted> posts;
    std::unique_ptr<DeviceLink> link;
};
