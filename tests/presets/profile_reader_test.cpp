// Profile readers: written profiles read back to the same model, broken and
// out-of-range files refused with their message and nothing changed, the
// reading conventions, and the stored scenes' own groups of repeated keys.
#include "presets/profile_reader.h"

#include <cJSON.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "model/model.h"
#include "presets/base64.h"
#include "presets/profile_codec.h"
#include "tests/support/temp_dir.h"

namespace {

// A scene with every field the files carry away from its default, within what
// the editors allow; `seed` varies it. Bands beyond a channel's count stay at
// their defaults, since no file carries them.
SceneConfig EditedScene(int seed) {
    SceneConfig s;
    s.mainVolume = 40 + seed;
    s.acc = 3;
    s.subVolume = -7;
    s.mainVolumeMute = 1;
    for (int src = 0; src < kInputSources; ++src) {
        for (int o = 0; o < kOutputChannels; ++o) {
            s.inputs[src][o] = (src + o + seed) % 64;
            s.csmViceSource[src][o] = (src + o + seed) % (kNoSecondSource + 1);
            s.csmViceCh[src][o] = (src * o + seed) % kMaxInputChannels;
            s.csmViceGain[src][o] = o - 4 + seed;
        }
        for (int in = 0; in < kMaxInputChannels; ++in) {
            s.inMixPhase[src][in] = (src + in + seed) % 2;
            for (int o = 0; o < kOutputChannels; ++o)
                s.inputMixVolume[src][in][o] = (src * 7 + in * 3 + o + seed) % 101;
        }
    }
    for (int o = 0; o < kOutputChannels; ++o) {
        s.outputs[o] = (o * 3 + seed) % SPK_TYPE_COUNT;
        s.outputs_bk[o] = (o * 5 + seed) % SPK_TYPE_COUNT;
        s.linkOutputs[o] = (o + seed) % (kOutputChannels + 1) - 1;
        s.linkSel[o] = (o + seed) % 3;
        s.delayLinkSel[o] = (o * 2 + seed) % 3;
        s.showOutChEqualizer[o] = (o + seed) % 2;
    }
    for (int p = 0; p < kBridgePairs; ++p) s.bridgeOutputs[p] = (p + seed) % 2;
    s.currOutChannel = seed % kOutputChannels;
    s.linkMode = 1;
    s.lockMode = 1;
    const int counts[kOutputChannels] = {31, 0, 11, 21, 31, 15, 1, 31};
    for (int c = 0; c < kOutputChannels; ++c) {
        OutputChannel& ch = s.channels[c];
        ch.eqSize = counts[(c + seed) % kOutputChannels];
        ch.gain = -0.1f * float((c * 37 + seed) % 601);
        ch.delay = 0.021f * float(c + seed);
        ch.mute = c % 2;
        ch.solo = (c + 1) % 2;
        ch.phase = (c + seed) % 2;
        ch.bypass = uint8_t((c + seed) % 2);
        ch.crossover.bpType = (c + seed) % 4;
        ch.crossover.hp = {kFreqMinHz + c * 100 + seed, (c + seed) % 4, (c + seed) % 9, c % 2};
        ch.crossover.lp = {kFreqMaxHz - c * 900 - seed, c % 4, c % 9, (c + 1) % 2};
        const auto bands = ChannelBands(s, c);
        for (int b = 0; b < ch.eqSize; ++b)
            bands[size_t(b)] = {-18.0f + 0.1f * float((b * 7 + c + seed) % 301),
                                float(kQMin) + 0.37f * float(b), 20 + (b * 631 + seed) % 19981,
                                uint8_t(b % 3 != 0)};
    }
    // The editing limits themselves, on a channel with all its bands.
    s.channels[0].eqSize = kMaxBands;
    s.channels[0].gain = float(kChannelGainMinDb);
    s.channels[4].delay = kDelayMaxMs;
    ChannelBands(s, 0)[0] = {kBandGainMaxDb, float(kQMax), kFreqMaxHz, 1};
    ChannelBands(s, 0)[1] = {kBandGainMinDb, float(kQMin), kFreqMinHz, 0};
    return s;
}

SceneNames EditedNames() {
    SceneNames names{};  // scene 1 without a name
    for (size_t n = 1; n < names.size(); ++n)
        for (size_t i = 0; i < 2 * n && i < kSceneNameBytes; ++i)
            names[n][i] = uint8_t(n * 29 + i * 7 + 1);
    return names;
}

// The whole configuration as the caller holds it.
struct Whole {
    SceneConfig current;
    StoredScenes stored;
    SceneNames names{};

    std::string Write() const { return WriteWholeProfile(current, stored, names); }
    ProfileReadResult Read(const std::string& text) {
        return ReadWholeProfile(text, current, stored, names);
    }
    bool operator==(const Whole&) const = default;
};

std::unique_ptr<Whole> EditedWhole() {
    auto w = std::make_unique<Whole>();
    w->current = EditedScene(1);
    for (size_t n = 0; n < w->stored.size(); ++n) w->stored[n] = EditedScene(int(n) + 2);
    w->names = EditedNames();
    return w;
}

// --- editing a written document ---

constexpr double kStandIn = 123456.75;
constexpr const char* kStandInText = "123456.75";

// The member at `path`: segments split by '/', a number indexes an array,
// "key#n" is the n-th member named key (0 the first), any other a key.
cJSON* Find(cJSON* root, const std::string& path, cJSON** parent) {
    cJSON* at = root;
    *parent = nullptr;
    std::stringstream segments(path);
    std::string seg;
    while (at != nullptr && std::getline(segments, seg, '/')) {
        *parent = at;
        if (cJSON_IsArray(at)) {
            at = cJSON_GetArrayItem(at, std::atoi(seg.c_str()));
            continue;
        }
        int nth = 0;
        if (const size_t hash = seg.find('#'); hash != std::string::npos) {
            nth = std::atoi(seg.c_str() + hash + 1);
            seg.resize(hash);
        }
        cJSON* c = at->child;
        for (; c != nullptr; c = c->next)
            if (c->string != nullptr && seg == c->string && nth-- == 0) break;
        at = c;
    }
    return at;
}

// The document with the member at `path` replaced by `json`, or removed when
// `json` is null.
std::string Edit(const std::string& text, const std::string& path, const char* json) {
    cJSON* root = cJSON_Parse(text.c_str());
    cJSON* parent = nullptr;
    cJSON* item = Find(root, path, &parent);
    EXPECT_NE(item, nullptr) << path;
    if (item != nullptr) {
        if (json == nullptr) {
            cJSON_Delete(cJSON_DetachItemViaPointer(parent, item));
        } else {
            cJSON* replacement = cJSON_Parse(json);
            EXPECT_NE(replacement, nullptr) << json;
            // cJSON prints a number that is not finite as null: a stand-in
            // goes in its place and the text is put back after printing.
            if (cJSON_IsNumber(replacement) && !std::isfinite(replacement->valuedouble))
                cJSON_SetNumberValue(replacement, kStandIn);
            replacement->string = item->string;  // the key moves over
            item->string = nullptr;
            cJSON_ReplaceItemViaPointer(parent, item, replacement);
        }
    }
    char* printed = cJSON_PrintUnformatted(root);
    std::string out(printed);
    cJSON_free(printed);
    cJSON_Delete(root);
    if (const size_t at = out.find(kStandInText); at != std::string::npos)
        out.replace(at, std::strlen(kStandInText), json);
    return out;
}

// --- round trips ---

TEST(ProfileRoundTrip, SceneProfilesReadBackToTheSameScene) {
    // Each scene is written, then read into a scene whose mainVolume is 12, so the read has to
    // overwrite fields rather than leave them in place; the default scene and two edited seeds
    // cover both default and edited values.
    for (const SceneConfig& written : {SceneConfig(), EditedScene(0), EditedScene(5)}) {
        SceneConfig read;
        read.mainVolume = 12;  // something to overwrite
        ASSERT_EQ(ReadSceneProfile(WriteSceneProfile(written), read), ProfileReadResult::Ok);
        EXPECT_EQ(read, written);
    }
}

TEST(ProfileRoundTrip, WholeConfigurationsReadBackToTheSameModel) {
    const std::unique_ptr<Whole> written = EditedWhole();
    auto read = std::make_unique<Whole>();
    // The edited whole model is written and read into a default one; the read must report Ok
    // before anything is compared.
    ASSERT_EQ(read->Read(written->Write()), ProfileReadResult::Ok);
    // Not carried for the current scene: its link groups and bridges; for a
    // stored scene: its volumes, bridges and mix phases. The target keeps its
    // own.
    auto expected = std::make_unique<Whole>(*written);
    const SceneConfig defaults;
    std::memcpy(expected->current.linkSel, defaults.linkSel, sizeof defaults.linkSel);
    std::memcpy(expected->current.delayLinkSel, defaults.delayLinkSel,
                sizeof defaults.delayLinkSel);
    std::memcpy(expected->current.bridgeOutputs, defaults.bridgeOutputs,
                sizeof defaults.bridgeOutputs);
    for (SceneConfig& e : expected->stored) {
        std::memcpy(e.bridgeOutputs, defaults.bridgeOutputs, sizeof defaults.bridgeOutputs);
        std::memcpy(e.inMixPhase, defaults.inMixPhase, sizeof defaults.inMixPhase);
        e.mainVolume = defaults.mainVolume;
        e.acc = defaults.acc;
        e.subVolume = defaults.subVolume;
        e.mainVolumeMute = defaults.mainVolumeMute;
    }
    // The whole comparison decides the outcome; the per-part checks that follow only make a
    // failure say which scene differs.
    EXPECT_TRUE(*read == *expected);
    EXPECT_EQ(read->current, expected->current);
    for (size_t n = 0; n < read->stored.size(); ++n)
        EXPECT_EQ(read->stored[n], expected->stored[n]) << "stored scene " << n + 1;
    EXPECT_EQ(read->names, written->names);

    // Reading a default-model file into a model edited only in carried fields (current volume, one
    // stored gain, the names) must overwrite every edit, so the two compare equal.
    auto fresh = std::make_unique<Whole>();
    auto again = std::make_unique<Whole>();
    again->current.mainVolume = 3;
    again->stored[5].channels[2].gain = -4.0f;
    again->names = EditedNames();
    ASSERT_EQ(again->Read(fresh->Write()), ProfileReadResult::Ok);
    EXPECT_TRUE(*again == *fresh) << "the default model reads back whole";
}

// The fixture provides `dir_`, a temporary directory where the files are written.
class ProfileFiles : public TempDirTest {
  protected:
};

TEST_F(ProfileFiles, WrittenFilesReadBackAndUnreadableOnesAreOpenErrors) {
    const std::unique_ptr<Whole> written = EditedWhole();
    ASSERT_EQ(WriteSceneProfileFile(written->current, dir_ + "/a.spf"), ProfileWriteResult::Ok);
    ASSERT_EQ(
        WriteWholeProfileFile(written->current, written->stored, written->names, dir_ + "/a.wpf"),
        ProfileWriteResult::Ok);
    SceneConfig scene;
    EXPECT_EQ(ReadSceneProfileFile(dir_ + "/a.spf", scene), ProfileReadResult::Ok);
    EXPECT_EQ(scene, written->current);
    auto whole = std::make_unique<Whole>();
    EXPECT_EQ(ReadWholeProfileFile(dir_ + "/a.wpf", whole->current, whole->stored, whole->names),
              ProfileReadResult::Ok);
    // One stored channel is spot-checked; the full comparison of whole models is covered by the
    // round-trip test above.
    EXPECT_EQ(whole->stored[9].channels[3], written->stored[9].channels[3]);

    // A directory, a FIFO and a missing path, all with the profile extension, must each give
    // CannotOpen from both readers.
    ASSERT_EQ(mkdir((dir_ + "/folder.spf").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir_ + "/fifo.spf").c_str(), 0644), 0);
    const SceneConfig before = scene;
    for (const char* name : {"/missing.spf", "/folder.spf", "/fifo.spf"}) {
        EXPECT_EQ(ReadSceneProfileFile(dir_ + name, scene), ProfileReadResult::CannotOpen) << name;
        EXPECT_EQ(ReadWholeProfileFile(dir_ + name, whole->current, whole->stored, whole->names),
                  ProfileReadResult::CannotOpen)
            << name;
    }
    // The failed reads must leave the scene as it was after the successful read.
    EXPECT_EQ(scene, before);
    // Both profile kinds share the same open-error message key.
    EXPECT_STREQ(ProfileReadMessage(ProfileKind::Scene, ProfileReadResult::CannotOpen),
                 "${profile_open_error}");
    EXPECT_STREQ(ProfileReadMessage(ProfileKind::Whole, ProfileReadResult::CannotOpen),
                 "${profile_open_error}");
}

// --- refused files ---

struct Refusal {
    // An empty path means the edit is skipped and `json` is read as the entire document.
    const char* path;  // member edited; empty: `json` is the whole text
    const char* json;  // its new JSON text; null removes it
    ProfileReadResult result;
};

// A missing message is shown as "(none)", so a comparison prints readable text instead of a null
// pointer.
const char* Message(ProfileKind kind, ProfileReadResult r) {
    const char* m = ProfileReadMessage(kind, r);
    return m != nullptr ? m : "(none)";
}

// Each edit of a written profile is refused, shows `message` and leaves the
// caller's whole model as it was.
void ExpectRefused(ProfileKind kind, const Refusal& c, const char* message) {
    // The file comes from EditedWhole, but the target is filled differently (scene seed 3, stored
    // scene 4 at seed 4, one name byte), so any partial read would differ from `before`.
    const std::unique_ptr<Whole> source = EditedWhole();
    const std::string written =
        kind == ProfileKind::Scene ? WriteSceneProfile(source->current) : source->Write();
    const std::string text = *c.path == '\0' ? c.json : Edit(written, c.path, c.json);
    auto target = std::make_unique<Whole>();
    target->current = EditedScene(3);
    target->stored[4] = EditedScene(4);
    target->names[2][0] = 'x';
    const auto before = std::make_unique<Whole>(*target);
    // A scene profile is read only into `target->current`, yet the whole target is compared, so
    // the stored scenes and names must stay untouched too.
    const ProfileReadResult r =
        kind == ProfileKind::Scene ? ReadSceneProfile(text, target->current) : target->Read(text);
    const std::string what = std::string(c.path) + " = " + (c.json ? c.json : "(removed)");
    EXPECT_EQ(r, c.result) << what;
    EXPECT_STREQ(Message(kind, r), message) << what;
    EXPECT_TRUE(*target == *before) << what << ": the model changed";
}

TEST(ProfileRefused, BrokenSceneProfiles) {
    using R = ProfileReadResult;
    // NotJson means unparsable text; NoModel means there is no numeric "model" member (array root,
    // member removed, or a string); WrongModel means a number other than this unit's; Malformed
    // means a missing member, a wrong type or a wrong array length, such as nine outputs or five
    // bridge pairs.
    const Refusal cases[] = {
        {"", "", R::NotJson},
        {"", "{\"model\":89,\"mainVolume\":", R::NotJson},
        {"", "[89]", R::NoModel},
        {"model", nullptr, R::NoModel},
        {"model", "\"89\"", R::NoModel},
        {"model", "88", R::WrongModel},
        {"mainVolume", nullptr, R::Malformed},
        {"acc", "\"0\"", R::Malformed},
        {"inputs/3", "[1,2,3]", R::Malformed},
        {"inputs", "[]", R::Malformed},
        {"inputMixVolume/8/5", "[1,2,3,4,5,6,7]", R::Malformed},
        {"outputs", "[6,12,15,18,19,20,22,23,0]", R::Malformed},
        {"outputs_bk/2", "null", R::Malformed},
        {"bridgeOutputs", "[0,0,0,0,0]", R::Malformed},
        {"linkSel", nullptr, R::Malformed},
        {"currOutChannel", "[0]", R::Malformed},
        {"inMixPhase", nullptr, R::Malformed},
        {"inMixPhase/8", "[0,0,0,0,0]", R::Malformed},
        {"channels/7", nullptr, R::Malformed},
        {"channels/2/crossover", "[]", R::Malformed},
        {"channels/2/crossover/hp/fs", nullptr, R::Malformed},
        {"channels/2/crossover/lp", "7", R::Malformed},
        {"channels/4/eqSize", nullptr, R::Malformed},
        {"channels/4/eqArray/0/enable", nullptr, R::Malformed},
        {"channels/4/eqArray/3", "5", R::Malformed},
        {"channels/5/bypass", "true", R::Malformed},
    };
    for (const Refusal& c : cases) {
        // For a scene profile, unparsable text shows the open-error message rather than the load
        // error.
        const char* message = c.result == R::WrongModel ? "${software_not_match}"
                              : c.result == R::NotJson  ? "${profile_open_error}"
                                                        : "${profile_load_error}";
        ExpectRefused(ProfileKind::Scene, c, message);
    }
}

TEST(ProfileRefused, BandCountsMustMatchTheBandsAndTheChannel) {
    // This checks the premise of the cases below: channel 2 has 21 bands, so counts of 20 and 22
    // are each one off from its eqArray.
    ASSERT_EQ(EditedScene(1).channels[2].eqSize, 21);
    using R = ProfileReadResult;
    // A count that disagrees with the eqArray length is Malformed. A count outside what a channel
    // may hold (32 or -1 on channel 0, which has kMaxBands) is OutOfRange. An empty eqArray under
    // a count of kMaxBands is Malformed.
    for (const Refusal& c : {Refusal{"channels/2/eqSize", "20", R::Malformed},
                             Refusal{"channels/2/eqSize", "22", R::Malformed},
                             Refusal{"channels/0/eqSize", "32", R::OutOfRange},
                             Refusal{"channels/0/eqSize", "-1", R::OutOfRange},
                             Refusal{"channels/0/eqArray", "[]", R::Malformed}})
        ExpectRefused(ProfileKind::Scene, c, "${profile_load_error}");
}

TEST(ProfileRefused, BrokenWholeConfigurations) {
    using R = ProfileReadResult;
    // Indexes such as sceneName/9 and sceneArray/9 address the last of the per-scene entries.
    // "linkSel#4" and "delayLinkSel#10" address later members among the repeated top-level keys of
    // the same name.
    const Refusal cases[] = {
        {"", "", R::NotJson},
        {"", "{\"model\":89", R::NotJson},
        {"model", nullptr, R::NoModel},
        {"model", "88", R::WrongModel},
        {"subVolume", nullptr, R::Malformed},
        {"sceneName", nullptr, R::Malformed},
        {"sceneName/9", nullptr, R::Malformed},
        {"sceneName/3", "5", R::Malformed},
        {"currentProfile", nullptr, R::Malformed},
        {"currentProfile", "[]", R::Malformed},
        {"currentProfile/inputs", nullptr, R::Malformed},
        {"currentProfile/outputs/7", nullptr, R::Malformed},
        {"currentProfile/inMixPhase", nullptr, R::Malformed},
        {"currentProfile/channels/5/delay", nullptr, R::Malformed},
        {"sceneArray", nullptr, R::Malformed},
        {"sceneArray/9", nullptr, R::Malformed},
        {"sceneArray/3", "{}", R::Malformed},
        {"sceneArray/2/lockMode", nullptr, R::Malformed},
        {"sceneArray/6/channels/0/eqArray", "[]", R::Malformed},
        {"sceneArray/9/inputMixVolume/0", "[]", R::Malformed},
        {"linkSel#4", "[0,0]", R::Malformed},
        {"delayLinkSel#10", "7", R::Malformed},
    };
    for (const Refusal& c : cases) {
        // Unlike the scene case, unparsable whole text gets the load-error message here, since
        // only WrongModel is singled out.
        const char* message =
            c.result == R::WrongModel ? "${software_not_match}" : "${profile_load_error}";
        ExpectRefused(ProfileKind::Whole, c, message);
    }
}

// Values that would index outside a table or reach the unit out of range.
TEST(ProfileRefused, ValuesOutOfRange) {
    // Each value lies just past a limit that EditedScene stays within: for example, band gain
    // -18.1 and 12.1 around the -18.0 to 12.0 range, frequency 19 and 20001 around 20 to 20000,
    // and gain 0.1 and -60.1 around 0 to -60.
    const struct {
        ProfileKind kind;
        const char* path;
        const char* json;
    } cases[] = {
        {ProfileKind::Scene, "currOutChannel", "8"},
        {ProfileKind::Scene, "currOutChannel", "-1"},
        {ProfileKind::Scene, "linkOutputs/2", "8"},
        {ProfileKind::Scene, "linkOutputs/2", "-2"},
        {ProfileKind::Scene, "outputs/0", "25"},
        {ProfileKind::Scene, "outputs/0", "-1"},
        {ProfileKind::Scene, "outputs_bk/7", "25"},
        {ProfileKind::Scene, "csmViceSource/0/0", "10"},
        {ProfileKind::Scene, "csmViceSource/8/7", "-1"},
        {ProfileKind::Scene, "csmViceCh/1/1", "6"},
        {ProfileKind::Scene, "channels/0/eqArray/0/freq", "19"},
        {ProfileKind::Scene, "channels/0/eqArray/0/freq", "20001"},
        {ProfileKind::Scene, "channels/0/eqArray/1/eqFactor", "0.403"},
        {ProfileKind::Scene, "channels/0/eqArray/1/eqFactor", "28.853"},
        {ProfileKind::Scene, "channels/0/eqArray/2/eqGain", "-18.1"},
        {ProfileKind::Scene, "channels/0/eqArray/2/eqGain", "12.1"},
        {ProfileKind::Scene, "channels/3/delay", "-0.001"},
        {ProfileKind::Scene, "channels/3/delay", "15.001"},
        {ProfileKind::Scene, "channels/3/gain", "0.1"},
        {ProfileKind::Scene, "channels/3/gain", "-60.1"},
        {ProfileKind::Scene, "channels/3/crossover/hp/fs", "19"},
        {ProfileKind::Scene, "channels/3/crossover/lp/fs", "20001"},
        {ProfileKind::Scene, "channels/3/crossover/hp/type", "4"},
        {ProfileKind::Scene, "channels/3/crossover/lp/slope", "9"},
        {ProfileKind::Scene, "channels/3/crossover/lp/slope", "-1"},
        // Not finite, or beyond 32 bits.
        {ProfileKind::Scene, "channels/3/gain", "-1e999"},
        {ProfileKind::Scene, "channels/3/delay", "1e300"},
        {ProfileKind::Scene, "channels/0/eqArray/0/enable", "1e999"},
        {ProfileKind::Scene, "mainVolume", "1e999"},
        {ProfileKind::Scene, "inputs/0/0", "3e9"},
        {ProfileKind::Scene, "channels/6/mute", "-2147483649"},
        {ProfileKind::Whole, "currentProfile/currOutChannel", "8"},
        {ProfileKind::Whole, "currentProfile/channels/2/eqArray/0/eqGain", "13"},
        {ProfileKind::Whole, "sceneArray/3/linkOutputs/0", "9"},
        {ProfileKind::Whole, "sceneArray/9/channels/0/crossover/hp/fs", "0"},
        {ProfileKind::Whole, "csmViceSource/0/0", "10"},
        {ProfileKind::Whole, "csmViceCh#5/0/0", "6"},
    };
    // Every case must give OutOfRange with the load-error message and leave the target unchanged.
    for (const auto& c : cases)
        ExpectRefused(c.kind, {c.path, c.json, ProfileReadResult::OutOfRange},
                      "${profile_load_error}");
}

// --- what is read ---

TEST(ProfileReading, NumbersAreTakenAsTheFieldsHoldThem) {
    // Integer fields truncate toward zero (7.9 gives 7, -7.9 gives -7, frequency 999.99 gives
    // 999), and the lowest 32-bit value is accepted. Float fields hold the float nearest the text,
    // hence the comparison with double(-0.1f). For enable, 0.5 reads as 1 and -0.0 as 0, so any
    // nonzero value counts as set.
    const struct {
        const char* path;
        const char* json;
        double expected;
        double (*read)(const SceneConfig&);
    } cases[] = {
        {"mainVolume", "7.9", 7, [](const SceneConfig& s) { return double(s.mainVolume); }},
        {"mainVolume", "-7.9", -7, [](const SceneConfig& s) { return double(s.mainVolume); }},
        {"mainVolume", "-2147483648", -2147483648.0,
         [](const SceneConfig& s) { return double(s.mainVolume); }},
        {"channels/1/gain", "-3.5", -3.5,
         [](const SceneConfig& s) { return double(s.channels[1].gain); }},
        {"channels/1/gain", "-0.1", double(-0.1f),
         [](const SceneConfig& s) { return double(s.channels[1].gain); }},
        {"channels/1/bypass", "257", 1,
         [](const SceneConfig& s) { return double(s.channels[1].bypass); }},
        {"channels/0/eqArray/5/enable", "0.5", 1,
         [](const SceneConfig& s) { return double(ChannelBands(s, 0)[5].enable); }},
        {"channels/0/eqArray/5/enable", "-0.0", 0,
         [](const SceneConfig& s) { return double(ChannelBands(s, 0)[5].enable); }},
        {"channels/0/eqArray/5/freq", "999.99", 999,
         [](const SceneConfig& s) { return double(ChannelBands(s, 0)[5].freq); }},
        {"linkOutputs/5", "-1", -1, [](const SceneConfig& s) { return double(s.linkOutputs[5]); }},
        {"csmViceSource/4/4", "9", 9,
         [](const SceneConfig& s) { return double(s.csmViceSource[4][4]); }},
    };
    // Each case edits one member of the same seed-0 file and reads it into a default scene.
    const std::string written = WriteSceneProfile(EditedScene(0));
    for (const auto& c : cases) {
        SceneConfig s;
        ASSERT_EQ(ReadSceneProfile(Edit(written, c.path, c.json), s), ProfileReadResult::Ok)
            << c.path << " = " << c.json;
        EXPECT_EQ(c.read(s), c.expected) << c.path << " = " << c.json;
    }
}

TEST(ProfileReading, KeysAreFoundRegardlessOfCase) {
    std::string text = WriteSceneProfile(EditedScene(2));
    // The 12 characters replaced are "mainVolume" with its two quotes, so only the key's case
    // changes.
    text.replace(text.find("\"mainVolume\""), 12, "\"MAINVOLUME\"");
    SceneConfig s;
    ASSERT_EQ(ReadSceneProfile(text, s), ProfileReadResult::Ok);
    EXPECT_EQ(s.mainVolume, EditedScene(2).mainVolume);
}

// The source scene uses seed 6 so that values kept from before differ from the written seed-0
// values.
TEST(ProfileReading, CrossSourceTablesAreOptionalAndTakenUpToTheirFirstBadRow) {
    const SceneConfig written = EditedScene(0);
    const SceneConfig previous = EditedScene(6);
    std::string text = WriteSceneProfile(written);
    // With all three cross-source tables removed, the read still succeeds, and the scene keeps its
    // previous tables while everything else is read.
    for (const char* key : {"csmViceSource", "csmViceCh", "csmViceGain"})
        text = Edit(text, key, nullptr);
    SceneConfig s = previous;
    ASSERT_EQ(ReadSceneProfile(text, s), ProfileReadResult::Ok);
    EXPECT_EQ(0, std::memcmp(s.csmViceGain, previous.csmViceGain, sizeof s.csmViceGain));
    EXPECT_EQ(s.inputs[3][3], written.inputs[3][3]) << "the rest is read";

    // Row 3 of csmViceGain is cut to two entries, so rows 0 to 2 come from the file and rows from
    // 3 on keep their previous values. csmViceCh as an object is skipped entirely, and the read
    // still reports Ok.
    text = Edit(WriteSceneProfile(written), "csmViceGain/3", "[1,2]");
    text = Edit(text, "csmViceCh", "{}");
    s = previous;
    ASSERT_EQ(ReadSceneProfile(text, s), ProfileReadResult::Ok);
    for (int src = 0; src < kInputSources; ++src) {
        EXPECT_EQ(0,
                  std::memcmp(s.csmViceGain[src], (src < 3 ? written : previous).csmViceGain[src],
                              sizeof s.csmViceGain[src]))
            << "row " << src;
    }
    EXPECT_EQ(0, std::memcmp(s.csmViceCh, previous.csmViceCh, sizeof s.csmViceCh));
}

// Each stored scene must get back its own cross-source tables and link groups from the file's
// repeated keys.
TEST(ProfileReading, StoredScenesTakeTheirOwnGroupOfRepeatedKeys) {
    const std::unique_ptr<Whole> written = EditedWhole();
    auto read = std::make_unique<Whole>();
    ASSERT_EQ(read->Read(written->Write()), ProfileReadResult::Ok);
    for (size_t n = 0; n < kStoredScenes; ++n) {
        const SceneConfig& r = read->stored[n];
        const SceneConfig& w = written->stored[n];
        EXPECT_EQ(0, std::memcmp(r.csmViceSource, w.csmViceSource, sizeof r.csmViceSource)) << n;
        EXPECT_EQ(0, std::memcmp(r.csmViceGain, w.csmViceGain, sizeof r.csmViceGain)) << n;
        EXPECT_EQ(0, std::memcmp(r.linkSel, w.linkSel, sizeof r.linkSel)) << n;
        EXPECT_EQ(0, std::memcmp(r.delayLinkSel, w.delayLinkSel, sizeof r.delayLinkSel)) << n;
    }

    // A file with the current scene's group only: every stored scene takes its
    // cross-source tables, and keeps its link groups.
    std::string text = written->Write();
    // Removing "key#1" once per stored scene works because each deletion moves the next group into
    // index 1. After the loop, only group #0, the current scene's, remains for each key.
    for (const char* key : {"csmViceSource", "csmViceCh", "csmViceGain", "linkSel", "delayLinkSel"})
        for (int n = 0; n < kStoredScenes; ++n) text = Edit(text, std::string(key) + "#1", nullptr);
    auto older = std::make_unique<Whole>();
    // Stored scene 7 gets a nonzero link selection so the check can show that link groups are kept
    // when the file has none for the stored scenes; the others stay at 0.
    older->stored[7].linkSel[2] = 2;
    ASSERT_EQ(older->Read(text), ProfileReadResult::Ok);
    for (size_t n = 0; n < kStoredScenes; ++n) {
        const SceneConfig& r = older->stored[n];
        const SceneConfig& first = written->current;
        EXPECT_EQ(0, std::memcmp(r.csmViceSource, first.csmViceSource, sizeof r.csmViceSource));
        EXPECT_EQ(0, std::memcmp(r.csmViceCh, first.csmViceCh, sizeof r.csmViceCh));
        EXPECT_EQ(r.linkSel[2], n == 7 ? 2 : 0) << n;
        EXPECT_EQ(r.channels[2], written->stored[n].channels[2]) << "the rest is read";
    }
}

TEST(ProfileReading, SceneNamesAreDecodedIntoSixteenZeroedBytes) {
    const std::unique_ptr<Whole> written = EditedWhole();
    // This name text contains a line break. It is decoded into a 16-byte name that is zeroed
    // first, so none of the 0x55 fill survives past the decoded bytes.
    std::string text = Edit(written->Write(), "sceneName/0", "\"QQBC\\nAEMA=\"");  // "ABC", a break
    // This text holds more than 16 bytes' worth of data, and only the first 16 bytes are kept.
    text = Edit(text, "sceneName/1", "\"////////////////////////////////////////\"");
    auto read = std::make_unique<Whole>();
    read->names[0].fill(0x55);
    ASSERT_EQ(read->Read(text), ProfileReadResult::Ok);
    EXPECT_EQ(read->names[0], (SceneName{'A', 0, 'B', 0, 'C', 0}));
    SceneName full;
    full.fill(0xFF);
    EXPECT_EQ(read->names[1], full) << "the first 16 bytes of a longer text";
}

TEST(ProfileReading, TheLogTellsTheOutcome) {
    // Lines containing "profile" are kept, with everything up to the closing bracket and the space
    // after it removed. This assumes every kept line contains ']'.
    const std::string log = testing::TempDir() + "/profile_reader_test.log";
    ASSERT_TRUE(LogOpen(log));
    SceneConfig s;
    const std::string written = WriteSceneProfile(s);
    // There are three reads: one valid, one with output type 99 (out of range) and one with model
    // 88. The log must show exactly the four lines expected below, in that order.
    ReadSceneProfile(written, s);
    ReadSceneProfile(Edit(written, "outputs/1", "99"), s);
    ReadSceneProfile(Edit(written, "model", "88"), s);
    LogClose();
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.find("profile") != std::string::npos)
            lines.push_back(line.substr(line.find(']') + 2));
    // The log file is removed before the comparison, so a failing expectation does not leave it
    // behind.
    std::remove(log.c_str());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "read profile file ok",
                         "profile scene profile: \"outputs\" holds a value out of range",
                         "read profile file error! error",
                         "profile scene profile: \"model\" is not this unit's",
                     }));
}

// --- Base64 ---

TEST(Base64, StandardAlphabetWithPadding) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"foobar", "Zm9vYmFy"},
                 {"\xfb\xff", "+/8="}};
    for (const auto& c : cases) {
        const std::string bytes = c.bytes;
        const std::span<const uint8_t> in(reinterpret_cast<const uint8_t*>(bytes.data()),
                                          bytes.size());
        EXPECT_EQ(Base64Encode(in), c.text) << c.bytes;
        // The output buffer has four spare bytes, so the returned count, not the buffer size, must
        // give the decoded length.
        std::vector<uint8_t> out(bytes.size() + 4, 0);
        EXPECT_EQ(Base64Decode(c.text, out), bytes.size()) << c.text;
        EXPECT_EQ(std::string(out.begin(), out.begin() + long(bytes.size())), bytes);
    }
    SceneName name{};
    // A 16-byte name encodes to 24 characters, the last two of them padding.
    EXPECT_EQ(Base64Encode(name), "AAAAAAAAAAAAAAAAAAAAAA==");
    uint8_t two[2] = {};
    // With a two-byte buffer, decoding stops once two bytes are written and reports 2, whatever
    // other characters the text holds.
    EXPECT_EQ(Base64Decode("Zm 9v*Ym", two), 2u) << "stops when full, skips the rest";
    EXPECT_EQ(std::string(two, two + 2), "fo");
}

}  // namespace
