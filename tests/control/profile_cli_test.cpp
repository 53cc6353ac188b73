// corvel-dspctl write and read --whole as processes, against a simulated unit
// served on a Unix socket from this test (so that its state can be set and
// inspected around each run).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/timing.h"
#include "presets/profile_codec.h"
#include "presets/profile_reader.h"
#include "tests/control/served_unit.h"
#include "tests/support/ctl_run.h"

namespace {

// The stored scenes are read without the unit's settle time.
const std::string kNoSettle = "--scene-settle-ms=0";

struct Whole {
    SceneConfig current;
    StoredScenes stored;
    SceneNames names{};
};

SceneName Utf16(const std::vector<uint16_t>& units) {
    SceneName name{};
    for (size_t i = 0; i < units.size(); ++i) {
        name[2 * i] = uint8_t(units[i] & 0xFF);
        name[2 * i + 1] = uint8_t(units[i] >> 8);
    }
    return name;
}

EqBand& Band(SceneConfig& s, int channel, int band) {
    return s.bands[channel * kMaxBands + band];
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Progress away from a terminal: plain lines, at most one per tenth, the last
// one "LABEL total/total (100%)". Returns the total.
int PlainProgressTotal(const std::string& err, const std::string& label) {
    EXPECT_EQ(err.find('\r'), std::string::npos) << "a bar drawn away from a terminal";
    std::vector<std::string> progress;
    for (const std::string& line : Lines(err))
        if (line.rfind(label + " ", 0) == 0) progress.push_back(line);
    EXPECT_GE(progress.size(), 1u) << err;
    EXPECT_LE(progress.size(), 10u) << err;
    if (progress.empty()) return 0;
    int done = -1, total = -2;
    EXPECT_EQ(std::sscanf(progress.back().c_str() + label.size(), " %d/%d", &done, &total), 2);
    EXPECT_EQ(done, total) << progress.back();
    EXPECT_NE(progress.back().find("(100%)"), std::string::npos) << progress.back();
    return total;
}

// Two documents alike, or where they part (they are long).
testing::AssertionResult SameText(const std::string& a, const std::string& b) {
    if (a == b) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const size_t from = at < 60 ? 0 : at - 60;
    return testing::AssertionFailure() << "they part at " << at << ":\n  " << a.substr(from, 120)
                                       << "\n  " << b.substr(from, 120);
}

class ProfileCli : public ServedUnitTest {
  protected:
    CtlRun Ctl(std::vector<std::string> args) {
        args.insert(args.begin() + 1, UnitArg());
        return RunCtl(args);
    }
    // "written: N commands, all answered" → N.
    static int Written(const CtlRun& r) {
        int n = -1;
        const size_t at = r.out.find("written: ");
        if (at != std::string::npos) std::sscanf(r.out.c_str() + at, "written: %d", &n);
        return n;
    }
};

TEST_F(ProfileCli, WholeConfigurationWrittenBackIsWhatTheUnitHeld) {
    ServeUnit();
    const std::string base = dir_ + "/base.wpf";
    ASSERT_EQ(Ctl({"read", "--whole", kNoSettle, base}).exitCode, 0);

    // A unit with something in every part a whole push carries.
    Whole w;
    ASSERT_EQ(ReadWholeProfileFile(base, w.current, w.stored, w.names), ProfileReadResult::Ok);
    w.stored[2].channels[1].gain = -4.0f;
    Band(w.stored[2], 1, 7) = EqBand{3.5f, 2.0f, 1250, 1};
    w.stored[6].channels[7].delay = 2.5f;
    w.stored[6].outputs[3] = w.stored[6].outputs_bk[3] = 21;  // a read sets both
    w.stored[9].inputs[0][3] = 1;
    w.names[0] = Utf16({'B', 'a', 's', 's'});
    w.names[9] = Utf16({0x4F4E, 0x97F3});  // two Chinese characters, sent in GBK
    Band(w.current, 5, 2) = EqBand{-6.0f, 1.5f, 400, 1};
    w.current.inputs[4][1] = 2;
    w.current.mainVolume = 30;
    const std::string mine = dir_ + "/mine.WPF";  // the extension in any case
    ASSERT_EQ(WriteWholeProfileFile(w.current, w.stored, w.names, mine), ProfileWriteResult::Ok);
    CtlRun r = Ctl({"write", mine});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(PlainProgressTotal(r.err, "pushing"), Written(r));

    const std::string saved = dir_ + "/saved.wpf";
    r = Ctl({"read", "--whole", kNoSettle, saved});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Written: " + saved), std::string::npos) << r.out;
    EXPECT_GT(PlainProgressTotal(r.err, "reading"), 1000);
    EXPECT_TRUE(SameText(ReadFile(saved), ReadFile(mine))) << "the unit holds what was pushed";
    const SimFlash held = unit_->Flash();
    const SimScene live = unit_->Scene(0);

    // The unit changes: another configuration pushed over it, a trim by hand.
    ASSERT_EQ(Ctl({"write", base}).exitCode, 0);
    unit_->EditScene(0, [](SimScene& s) { s.out[0].trim = 0xF6; });
    ASSERT_NE(std::memcmp(unit_->Flash().names, held.names, sizeof held.names), 0);

    r = Ctl({"write", saved});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const SimFlash now = unit_->Flash();
    EXPECT_EQ(std::memcmp(now.scenes, held.scenes, sizeof held.scenes), 0) << "stored scenes";
    EXPECT_EQ(std::memcmp(now.names, held.names, sizeof held.names), 0) << "names";
    EXPECT_EQ(now.validMask, held.validMask);
    const SimScene liveNow = unit_->Scene(0);
    EXPECT_EQ(std::memcmp(&liveNow, &live, sizeof live), 0) << "current configuration";
    const std::string again = dir_ + "/again.wpf";
    ASSERT_EQ(Ctl({"read", "--whole", kNoSettle, again}).exitCode, 0);
    EXPECT_TRUE(SameText(ReadFile(again), ReadFile(saved)));
}

// The push routes the unit's selected source (here 2), which the file does
// not carry: read back, the unit's configuration is the file's.
TEST_F(ProfileCli, SceneProfileBecomesTheCurrentConfiguration) {
    ServeUnit();
    unit_->EditSwitches([](SimSwitches& s) { s.source = 83; });
    const std::string base = dir_ + "/base.spf";
    ASSERT_EQ(Ctl({"read", base}).exitCode, 0);
    SceneConfig s;
    ASSERT_EQ(ReadSceneProfileFile(base, s), ProfileReadResult::Ok);
    s.mainVolume = 12;
    s.mainVolumeMute = 1;
    s.channels[3].gain = -7.0f;
    s.channels[4].delay = 1.25f;
    s.channels[6].phase = 1;
    s.channels[2].crossover.hp = FilterSection{120, 2, 4, 0};
    Band(s, 1, 30) = EqBand{-2.5f, 4.0f, 8000, 1};
    s.outputs[5] = s.outputs_bk[5] = 21;  // a read sets both
    s.inputs[2][0] = 2;
    s.inputs[2][7] = 3;
    s.inputMixVolume[5][4][6] = -12;
    const std::string mine = dir_ + "/mine.spf";
    ASSERT_EQ(WriteSceneProfileFile(s, mine), ProfileWriteResult::Ok);

    const CtlRun r = Ctl({"write", mine});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(PlainProgressTotal(r.err, "pushing"), Written(r));
    EXPECT_EQ(unit_->Scene(0).mix[2][7], 3);
    const std::string back = dir_ + "/back.spf";
    ASSERT_EQ(Ctl({"read", back}).exitCode, 0);
    EXPECT_TRUE(SameText(ReadFile(back), ReadFile(mine)));
}

// Every refusal has its own code; a file refused sends nothing at all, a unit
// refused gets the handshake and the leave only.
TEST_F(ProfileCli, ExitCodes) {
    ServeUnit();
    const std::string good = dir_ + "/good.spf";
    ASSERT_EQ(Ctl({"read", good}).exitCode, 0);
    const std::string text = ReadFile(good);
    auto make = [&](const std::string& name, const std::string& content) {
        std::FILE* f = std::fopen((dir_ + "/" + name).c_str(), "wb");
        std::fputs(content.c_str(), f);
        std::fclose(f);
        return dir_ + "/" + name;
    };
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    ::mkdir((dir_ + "/folder.wpf").c_str(), 0700);
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    const Case files[] = {
        {{"write"}, 2, "no file given"},
        {{"write", good, good}, 2, "unexpected argument"},
        {{"write", "--bogus", good}, 2, "unexpected argument"},
        {{"write", make("good.json", text)}, 2, ".spf (a scene profile) or .wpf"},
        {{"read", "--whole", dir_ + "/x.spf"}, 2, "written as .wpf"},
        {{"read", dir_ + "/x.wpf"}, 2, "read it with --whole"},
        {{"read", "--scene-settle-ms=5", dir_ + "/x.spf"}, 2, "goes with --whole"},
        {{"read", "--whole", "--scene-settle-ms=-1", dir_ + "/x.wpf"}, 2, "unexpected argument"},
        {{"write", dir_ + "/missing.spf"}, 8, "No such file"},
        {{"write", dir_ + "/folder.wpf"}, 8, "a folder"},
        {{"write", make("cut.spf", text.substr(0, text.size() / 2))}, 9, "not JSON"},
        {{"write", make("empty.wpf", "")}, 9, "not JSON"},
        {{"write", make("loud.spf", replaced("\"gain\":0", "\"gain\":5"))}, 9, "out of range"},
        {{"write", make("nochannels.spf", replaced("\"channels\"", "\"chanels\""))},
         9,
         "missing or misshaped"},
        {{"write", make("scene.wpf", text)}, 9, "not a valid whole-configuration profile"},
        {{"write", make("other.spf", replaced("\"model\":89", "\"model\":88"))},
         10,
         "another model"},
    };
    unit_->ClearReceived();
    for (const Case& c : files) {
        SCOPED_TRACE(c.args.back());
        const CtlRun r = Ctl(c.args);
        EXPECT_EQ(r.exitCode, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_TRUE(unit_->Received().empty()) << "a refused file or argument reached the unit";
    EXPECT_EQ(Ctl({"write", "--unit=nowhere", good}).exitCode, 2);
    StopUnit();
    EXPECT_EQ(Ctl({"write", good}).exitCode, 3) << "no unit";

    for (const auto& [options, code] : {std::pair{SimUnitOptions{88, 1, 20, false, 0, ""}, 5},
                                        std::pair{SimUnitOptions{89, 1, 20, true, 0, ""}, 6}}) {
        ServeUnit(options);
        for (const std::string& args : {std::string("write"), std::string("read --whole")}) {
            SCOPED_TRACE(args + " " + std::to_string(code));
            unit_->ClearReceived();
            const CtlRun r = args == "write" ? Ctl({"write", good})
                                             : Ctl({"read", "--whole", dir_ + "/refused.wpf"});
            EXPECT_EQ(r.exitCode, code) << r.err;
            EXPECT_LE(unit_->Received().size(), 3u) << "more than the handshake and the leave";
        }
        StopUnit();
    }
}

// The unit goes away at the first command of a push, early, in the middle,
// at the last: exit 3 at once, naming how far the push got.
TEST_F(ProfileCli, UnitGoneDuringAPushSaysHowFarItGot) {
    ServeUnit();
    const std::string scene = dir_ + "/unit.spf", whole = dir_ + "/unit.wpf";
    ASSERT_EQ(Ctl({"read", scene}).exitCode, 0);
    ASSERT_EQ(Ctl({"read", "--whole", kNoSettle, whole}).exitCode, 0);
    const int wholeTotal = Written(Ctl({"write", whole}));
    const int sceneTotal = Written(Ctl({"write", scene}));
    ASSERT_GT(wholeTotal, 1000);
    ASSERT_GT(sceneTotal, 100);
    StopUnit();

    const auto after = [](int n, int total) {
        return "the unit went away after " + std::to_string(n) + " of " + std::to_string(total) +
               " commands";
    };
    // PC_Connect and Hand_Connect come first, and for a scene Get_Source.
    const struct {
        std::string file;
        int unplugAfter;
        std::string says;
    } cases[] = {
        {whole, 3, "the unit went away at the first command"},
        {whole, 2 + 40, after(40, wholeTotal)},
        {whole, 2 + wholeTotal / 2, after(wholeTotal / 2, wholeTotal)},
        {whole, 2 + wholeTotal, after(wholeTotal, wholeTotal)},
        {scene, 3, "the unit went away"},
        {scene, 3 + 100, after(100, sceneTotal)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " " + std::to_string(c.unplugAfter));
        ServeUnit();
        server_->UnplugAfterOnNextClient(c.unplugAfter);
        const long long start = TickMs();
        const CtlRun r = Ctl({"write", c.file});
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("written"), std::string::npos) << r.out;
        EXPECT_LT(TickMs() - start, 5000) << "a reply time waited out";
        StopUnit();
    }
}

}  // namespace
