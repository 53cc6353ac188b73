#pragma once

// A scratch folder and a simulated unit served on a Unix socket in it from the
// test's own process, so that the test can set and inspect the unit's state
// while corvel-dspctl runs against it as a process.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "simulator/sim_server.h"
#include "simulator/sim_unit.h"
#include "tests/support/temp_dir.h"

class ServedUnitTest : public TempDirTest {
  protected:
    void TearDown() override {
        StopUnit();
        TempDirTest::TearDown();
    }
    void ServeUnit(const SimUnitOptions& options = {}) {
        unit_ = std::make_shared<SimUnit>(options);
        server_ = std::make_unique<SimSocketServer>(unit_);
        std::string error;
        ASSERT_TRUE(server_->Listen(dir_ + "/unit.sock", &error)) << error;
        thread_ = std::thread([this] { server_->Run(); });
    }
    void StopUnit() {
        if (server_) server_->Stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
    }
    std::string UnitArg() const { return "--unit=unix:" + dir_ + "/unit.sock"; }

    std::shared_ptr<SimUnit> unit_;
    std::unique_ptr<SimSocketServer> server_;
    std::thread thread_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
