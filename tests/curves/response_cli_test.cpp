// corvel-dspctl response, run as a process: its curve must be the editor's curve.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "curves/response.h"

namespace {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Arguments are fixed strings of this file, quoted for the shell.
ToolRun RunTool(const std::vector<std::string>& args) {
    const std::string dir = testing::TempDir();
    const std::string out = dir + "/response_out_" + std::to_string(getpid());
    const std::string err = dir + "/response_err_" + std::to_string(getpid());
    std::string cmd = std::string("'") + CORVEL_DSPCTL_PATH + "' response";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(cmd.c_str());
    ToolRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

TEST(ResponseCli, PrintsTheEditorsCurve) {
    const ToolRun r = RunTool(
        {"--hp", "2:4:80", "--lp=1:2:18000", "--band", "1000:1.4:3", "--band", "60:2:-4.5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");

    OutputChannel ch;
    ch.bypass = 0;
    ch.eqSize = 2;
    ch.crossover.hp = FilterSection{80, FILTER_LINKWITZ_RILEY, 4, 0};
    ch.crossover.lp = FilterSection{18000, FILTER_BUTTERWORTH, 2, 0};
    std::array<EqBand, kMaxBands> bands{};
    bands[0] = EqBand{3.0f, 1.4f, 1000, 1};
    bands[1] = EqBand{-4.5f, 2.0f, 60, 1};
    double freq[kCurvePoints];
    double db[kCurvePoints];
    ComputeChannelCurve(ch, bands, freq, db);

    std::string expected;
    char line[96];
    for (int i = 0; i < kCurvePoints; ++i) {
        std::snprintf(line, sizeof line, "%.6f %.6f\n", freq[i], db[i]);
        expected += line;
    }
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), kCurvePoints);
}

TEST(ResponseCli, OddLinkwitzRileyOrderDrawsAsTheNextEvenOne) {
    const ToolRun odd = RunTool({"--lp", "2:3:1000"});
    const ToolRun even = RunTool({"--lp", "2:4:1000"});
    ASSERT_EQ(odd.exitCode, 0) << odd.err;
    ASSERT_EQ(even.exitCode, 0) << even.err;
    EXPECT_EQ(odd.out, even.out);
}

TEST(ResponseCli, EqBypassAndNoBandsShowTheCrossoverAlone) {
    const ToolRun bypassed = RunTool({"--lp", "3:4:2000", "--band", "1000:1:6", "--bypass-eq"});
    const ToolRun noBands = RunTool({"--lp", "3:4:2000"});
    ASSERT_EQ(bypassed.exitCode, 0) << bypassed.err;
    ASSERT_EQ(noBands.exitCode, 0) << noBands.err;
    EXPECT_EQ(bypassed.out, noBands.out);
    // An all-off channel is flat.
    const ToolRun flat = RunTool({});
    ASSERT_EQ(flat.exitCode, 0);
    std::istringstream in(flat.out);
    double f = 0;
    double d = 1;
    int lines = 0;
    while (in >> f >> d) {
        ++lines;
        ASSERT_EQ(d, 0.0);
    }
    EXPECT_EQ(lines, kCurvePoints);
    EXPECT_EQ(f, 48000.0);
}

struct BadCase {
    std::vector<std::string> args;
    const char* names;  // the argument the message must name
};

TEST(ResponseCli, BadArgumentsExitWithTwoAndNameTheArgument) {
    const BadCase cases[] = {
        {{"--hp", "4:2:100"}, "--hp"},                       // type out of range
        {{"--hp", "1:9:100"}, "--hp"},                       // order out of range
        {{"--lp", "1:2:19"}, "--lp"},                        // below 20 Hz
        {{"--lp", "1:2:20001"}, "--lp"},                     // above 20 kHz
        {{"--lp", "1:2"}, "--lp"},                           // field count
        {{"--lp", "1:2:1000:5"}, "--lp"},                    // field count
        {{"--hp", "1:2:1000x"}, "--hp"},                     // trailing junk
        {{"--hp", "1:2: 1000"}, "--hp"},                     // blank
        {{"--hp", "1:2:5000", "--lp", "1:2:1000"}, "--hp"},  // crossed corners
        {{"--band", "1000:1.4"}, "--band"},                  // field count
        {{"--band", "1000:abc:1"}, "--band"},                // not a number
        {{"--band", "1000:1:nan"}, "--band"},                // not a number
        {{"--band", "1000:0x1:1"}, "--band"},                // hexadecimal
        {{"--band", "1000.5:1:1"}, "--band"},                // whole Hz only
        {{"--band", "1000:0.3:1"}, "--band"},                // Q below 0.404
        {{"--band", "1000:1:12.5"}, "--band"},               // gain above +12
        {{"--band", "1000:1:-18.1"}, "--band"},              // gain below -18
        {{"--band"}, "--band"},                              // missing value
        {{"--frobnicate"}, "--frobnicate"},                  // unknown
    };
    for (const BadCase& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const ToolRun r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }

    // 31 bands are accepted, a 32nd is not.
    std::vector<std::string> args;
    for (int j = 0; j < kMaxBands; ++j) {
        args.push_back("--band");
        args.push_back("1000:1:1");
    }
    EXPECT_EQ(RunTool(args).exitCode, 0);
    args.push_back("--band");
    args.push_back("1000:1:1");
    const ToolRun r = RunTool(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--band"), std::string::npos);
}

TEST(ResponseCli, HelpPrintsUsage) {
    const ToolRun r = RunTool({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("usage: corvel-dspctl response", 0), 0u) << r.out;
}

}  // namespace
