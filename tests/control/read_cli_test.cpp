// corvel-dspctl read as a process, against a simulated unit served on a Unix
// socket from this test (so that its state can be set beforehand).
#include <cJSON.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "tests/control/served_unit.h"
#include "tests/support/ctl_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "presets/profile_reader.h"

namespace {

class ReadCli : public ServedUnitTest {};

int IntAt(const cJSON* array, int i) {
    return cJSON_GetArrayItem(array, i)->valueint;
}

TEST_F(ReadCli, WritesTheUnitsCurrentConfiguration) {
    ServeUnit();
    unit_->EditSwitches([](SimSwitches& s) {
        s.volume = 0xC6;  // -58: position 2
        s.acc = 3;
    });
    unit_->EditScene(0, [](SimScene& s) {
        s.out[2].type = 21;
        s.out[3].eq[4][5] = 24;  // band 4 at +6.0 dB
        s.out[3].eq[4][6] = 0;
        s.out[6].trim = 0xFD;  // -3 dB
        s.bridge[3] = 1;
        s.mix[2][1] = 3;
    });
    const std::string file = dir_ + "/unit.spf";
    const CtlRun r = RunCtl({"read", UnitArg(), file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Written: " + file), std::string::npos);

    const std::string text = ReadFile(file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos) << "unformatted";
    cJSON* root = cJSON_Parse(text.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(root, "model")->valueint, 89);
    EXPECT_EQ(cJSON_GetObjectItem(root, "mainVolume")->valueint, 2);
    EXPECT_EQ(cJSON_GetObjectItem(root, "acc")->valueint, 3);
    EXPECT_EQ(IntAt(cJSON_GetObjectItem(root, "outputs"), 2), 21);
    EXPECT_EQ(IntAt(cJSON_GetObjectItem(root, "bridgeOutputs"), 3), 1);
    EXPECT_EQ(IntAt(cJSON_GetArrayItem(cJSON_GetObjectItem(root, "inputs"), 2), 1), 3);
    const cJSON* channels = cJSON_GetObjectItem(root, "channels");
    ASSERT_EQ(cJSON_GetArraySize(channels), 8);
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetArrayItem(channels, 6), "gain")->valuedouble, -3.0);
    const cJSON* band =
        cJSON_GetArrayItem(cJSON_GetObjectItem(cJSON_GetArrayItem(channels, 3), "eqArray"), 4);
    EXPECT_EQ(cJSON_GetObjectItem(band, "eqGain")->valuedouble, 6.0);
    EXPECT_EQ(cJSON_GetObjectItem(band, "enable")->valueint, 1);
    cJSON_Delete(root);
    SceneConfig loaded;
    EXPECT_EQ(ReadSceneProfileFile(file, loaded), ProfileReadResult::Ok) << "the tool reads it";
    EXPECT_EQ(loaded.outputs[2], 21);
    EXPECT_FALSE(unit_->PcConnected()) << "the program announced its leave";
}

TEST_F(ReadCli, ExitCodes) {
    EXPECT_EQ(RunCtl({"read"}).exitCode, 2) << "no file";
    EXPECT_EQ(RunCtl({"read", "a.spf", "b.spf"}).exitCode, 2);
    EXPECT_EQ(RunCtl({"read", "--bogus", "a.spf"}).exitCode, 2);
    EXPECT_EQ(RunCtl({"read", "--unit=nowhere", "a.spf"}).exitCode, 2);
    EXPECT_EQ(RunCtl({"read", "--unit=unix:" + dir_ + "/absent.sock", dir_ + "/x.spf"}).exitCode,
              3);

    ServeUnit();
    const CtlRun r = RunCtl({"read", UnitArg(), dir_ + "/missing/dir/x.spf"});
    EXPECT_EQ(r.exitCode, 7) << r.err;
    StopUnit();

    ServeUnit(SimUnitOptions{88, 1, 20, false, 0, ""});
    EXPECT_EQ(RunCtl({"read", UnitArg(), dir_ + "/x.spf"}).exitCode, 5);
    StopUnit();
    ServeUnit(SimUnitOptions{89, 1, 20, true, 0, ""});
    EXPECT_EQ(RunCtl({"read", UnitArg(), dir_ + "/x.spf"}).exitCode, 6);
    struct stat st;
    EXPECT_NE(stat((dir_ + "/x.spf").c_str(), &st), 0) << "nothing written for a refused unit";
}

// Processor time of the children reaped so far, in milliseconds.
long long ChildrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (long long)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The unit goes away after n commands: during the handshake, early in the
// read-back, in its middle, at its very last request. The tool (with its real
// 10 s reply time) says so at once, exits with 3 and leaves an existing file
// as it was. A read that waited out the reply times, or spun through them,
// would take seconds of wall and processor time.
TEST_F(ReadCli, UnitGoneDuringTheReadWritesNothingAndExitsThree) {
    ServeUnit();
    const std::string file = dir_ + "/kept.spf";
    ASSERT_EQ(RunCtl({"read", UnitArg(), file}).exitCode, 0);
    const int whole = int(unit_->Received().size()) - 1;  // the leave's announcement apart
    ASSERT_GT(whole, 100);
    StopUnit();

    for (const int n : {2, 5, 60, whole / 2, whole}) {
        SCOPED_TRACE(n);
        SimUnitOptions options;
        options.latencyMs = 1;
        ServeUnit(options);
        unit_->EditScene(0, [](SimScene& s) {
            for (uint8_t& b : s.bridge) b = 1;
        });
        server_->UnplugAfterOnNextClient(n);
        {
            std::ofstream old(file);
            old << "previous";
        }
        const long long cpuBefore = ChildrenCpuMs();
        const long long start = NowMs();
        const CtlRun r = RunCtl({"read", UnitArg(), file});
        const long long wall = NowMs() - start;
        const long long cpu = ChildrenCpuMs() - cpuBefore;
        EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
        EXPECT_NE(r.err.find("went away"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Written"), std::string::npos) << r.out;
        EXPECT_TRUE(ReadFile(file) == "previous") << "the file was replaced";
        EXPECT_LT(wall, 5000);
        EXPECT_LT(cpu, 3000);
        StopUnit();
    }

    // Gone only at the leave's announcement: every answer came, the profile
    // is written.
    ServeUnit();
    server_->UnplugAfterOnNextClient(whole + 1);
    const CtlRun r = RunCtl({"read", UnitArg(), file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(ReadFile(file) == "previous") << "the whole read was not written";
    EXPECT_FALSE(unit_->Present()) << "the unit went at the leave's announcement";
}

}  // namespace
