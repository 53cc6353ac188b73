// Scene profile writer: the exact text cJSON prints, key order, array shapes,
// float widening, and the file written whole or not at all.
#include <cJSON.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/model.h"
#include "presets/profile_codec.h"
#include "tests/support/temp_dir.h"

namespace {

// Lists an object's member names in the order cJSON holds them, which is the order they are
// printed. A null object gives an empty list, and a repeated name appears each time it occurs.
std::vector<std::string> Keys(const cJSON* object) {
    std::vector<std::string> keys;
    for (const cJSON* c = object ? object->child : nullptr; c; c = c->next)
        keys.push_back(c->string);
    return keys;
}

// Sizes of an array and of its nested arrays, outermost first; every nested
// array at one level must have the same length.
std::vector<int> Shape(const cJSON* array) {
    // Follows the first element down, level by level; for example, 9 rows of 6 rows of 8 numbers
    // give {9, 6, 8}. At each level, every sibling is compared with element 0, and a mismatch in
    // being an array or in length returns {-1} alone. An empty array or a first element that is
    // not an array ends the walk, and a non-array input gives an empty shape.
    std::vector<int> shape;
    while (cJSON_IsArray(array)) {
        const int n = cJSON_GetArraySize(array);
        shape.push_back(n);
        for (int i = 1; i < n; ++i) {
            const cJSON* a = cJSON_GetArrayItem(array, 0);
            const cJSON* b = cJSON_GetArrayItem(array, i);
            if (cJSON_IsArray(a) != cJSON_IsArray(b) ||
                (cJSON_IsArray(a) && cJSON_GetArraySize(a) != cJSON_GetArraySize(b)))
                return {-1};
        }
        if (n == 0) break;
        array = cJSON_GetArrayItem(array, 0);
        if (!cJSON_IsArray(array)) break;
    }
    return shape;
}

// Owns the tree that cJSON_Parse returns and deletes it at the end of the scope. root is null when
// the text does not parse, which the tests check before using it.
struct Parsed {
    explicit Parsed(const std::string& text) : root(cJSON_Parse(text.c_str())) {}
    ~Parsed() { cJSON_Delete(root); }
    cJSON* root;
};

TEST(SceneProfileText, KeysInFileOrderAtEveryLevel) {
    // Only the first channel, its crossover and its first band are checked below the top level.
    const Parsed doc(WriteSceneProfile(SceneConfig()));
    ASSERT_NE(doc.root, nullptr);
    EXPECT_EQ(Keys(doc.root),
              (std::vector<std::string>{
                  "model",          "model_name",     "mainVolume",         "acc",
                  "subVolume",      "mainVolumeMute", "channels",           "inputs",
                  "inputMixVolume", "csmViceSource",  "csmViceCh",          "csmViceGain",
                  "outputs",        "outputs_bk",     "linkOutputs",        "bridgeOutputs",
                  "linkSel",        "delayLinkSel",   "showOutChEqualizer", "currOutChannel",
                  "linkMode",       "lockMode",       "inMixPhase"}));
    const cJSON* ch = cJSON_GetArrayItem(cJSON_GetObjectItem(doc.root, "channels"), 0);
    EXPECT_EQ(Keys(ch), (std::vector<std::string>{"eqSize", "gain", "mute", "delay", "solo",
                                                  "phase", "bypass", "crossover", "eqArray"}));
    const cJSON* x = cJSON_GetObjectItem(ch, "crossover");
    EXPECT_EQ(Keys(x), (std::vector<std::string>{"bpType", "hp", "lp"}));
    for (const char* section : {"hp", "lp"})
        EXPECT_EQ(Keys(cJSON_GetObjectItem(x, section)),
                  (std::vector<std::string>{"fs", "type", "slope", "bypass"}));
    EXPECT_EQ(Keys(cJSON_GetArrayItem(cJSON_GetObjectItem(ch, "eqArray"), 0)),
              (std::vector<std::string>{"freq", "eqFactor", "eqGain", "enable"}));
}

TEST(SceneProfileText, ArrayShapesAndBandCounts) {
    SceneConfig s;
    // Channels 2 and 3 get 0 and 11 bands, and the other channels keep the default 31.
    s.channels[2].eqSize = 0;
    s.channels[3].eqSize = 11;
    const Parsed doc(WriteSceneProfile(s));
    ASSERT_NE(doc.root, nullptr);
    const struct {
        const char* key;
        std::vector<int> shape;
    } shapes[] = {
        {"channels", {8}},
        {"inputs", {9, 8}},
        {"inputMixVolume", {9, 6, 8}},
        {"csmViceSource", {9, 8}},
        {"csmViceCh", {9, 8}},
        {"csmViceGain", {9, 8}},
        {"outputs", {8}},
        {"outputs_bk", {8}},
        {"linkOutputs", {8}},
        {"bridgeOutputs", {4}},
        {"linkSel", {8}},
        {"delayLinkSel", {8}},
        {"showOutChEqualizer", {8}},
        {"inMixPhase", {9, 6}},
    };
    // Each shape is compared whole, so an array with uneven rows, which gives {-1}, also fails.
    for (const auto& c : shapes)
        EXPECT_EQ(Shape(cJSON_GetObjectItem(doc.root, c.key)), c.shape) << c.key;
    const cJSON* channels = cJSON_GetObjectItem(doc.root, "channels");
    // Both eqSize and the length of eqArray must follow the band count set for each channel.
    const int expected[kOutputChannels] = {31, 31, 0, 11, 31, 31, 31, 31};
    for (int c = 0; c < kOutputChannels; ++c) {
        const cJSON* ch = cJSON_GetArrayItem(channels, c);
        EXPECT_EQ(cJSON_GetObjectItem(ch, "eqSize")->valueint, expected[c]);
        EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(ch, "eqArray")), expected[c]);
    }
    const std::string text = WriteSceneProfile(s);
    // A count of 0 still writes eqSize. eqArray is then printed as an empty array that closes the
    // channel object, since it is the channel's last key.
    EXPECT_NE(text.find("\"eqSize\":0,"), std::string::npos);
    EXPECT_NE(text.find("\"eqArray\":[]}"), std::string::npos) << "an empty band list";
}

TEST(SceneProfileText, DefaultSceneExactFragments) {
    const std::string text = WriteSceneProfile(SceneConfig());
    // rfind with start 0 can only match at the very start, so it acts as a starts-with test.
    // 5.8000001907348633 is 5.8f widened to double and printed with 17 significant digits, as
    // cJSON does when 15 digits would not read back to the same double.
    EXPECT_EQ(
        text.rfind("{\"model\":89,\"model_name\":\"VELDORAN-6.8\",\"mainVolume\":-5,\"acc\":0,"
                   "\"subVolume\":0,\"mainVolumeMute\":0,\"channels\":[{\"eqSize\":31,\"gain\":0,"
                   "\"mute\":0,\"delay\":0,\"solo\":0,\"phase\":0,\"bypass\":1,\"crossover\":{"
                   "\"bpType\":0,\"hp\":{\"fs\":20,\"type\":3,\"slope\":0,\"bypass\":1},\"lp\":{"
                   "\"fs\":20000,\"type\":3,\"slope\":0,\"bypass\":1}},\"eqArray\":[{\"freq\":20,"
                   "\"eqFactor\":5.8000001907348633,\"eqGain\":0,\"enable\":1},{\"freq\":25,",
                   0),
        0u);
    // Output 4 (centre tweeter) and output 6 (left subwoofer) crossovers.
    EXPECT_NE(text.find("\"crossover\":{\"bpType\":1,\"hp\":{\"fs\":3400,\"type\":3,\"slope\":2,"
                        "\"bypass\":0},\"lp\":{\"fs\":20000,\"type\":3,\"slope\":0,\"bypass\":1}}"),
              std::string::npos);
    // On output 6 both the hp and lp sections are in use (bypass 0), while output 4 has only its
    // hp in use.
    EXPECT_NE(text.find("\"crossover\":{\"bpType\":3,\"hp\":{\"fs\":30,\"type\":1,\"slope\":4,"
                        "\"bypass\":0},\"lp\":{\"fs\":50,\"type\":1,\"slope\":2,\"bypass\":0}}"),
              std::string::npos);
    // Rows 4 and 5 of inputs hold 4,8 where the other rows hold 1,2 in their third and fourth
    // places.
    EXPECT_NE(text.find("\"inputs\":[[1,2,1,2,3,3,1,2],[1,2,1,2,3,3,1,2],[1,2,1,2,3,3,1,2],[1,2,1,"
                        "2,3,3,1,2],[1,2,4,8,3,3,1,2],[1,2,4,8,3,3,1,2],[1,2,1,2,3,3,1,2],"),
              std::string::npos);
    EXPECT_NE(text.find("\"inputMixVolume\":[[[100,100,100,100,75,75,75,75],"), std::string::npos);
    EXPECT_NE(text.find("\"csmViceSource\":[[9,9,9,9,9,9,0,0],"), std::string::npos);
    // The tail runs from outputs to the end, so it also fixes the order of the last keys and that
    // the document ends with its closing brace.
    const std::string tail =
        "\"outputs\":[6,12,15,18,19,20,22,23],\"outputs_bk\":[6,12,15,18,19,20,22,23],"
        "\"linkOutputs\":[-1,-1,-1,-1,-1,-1,-1,-1],\"bridgeOutputs\":[0,0,0,0],"
        "\"linkSel\":[0,0,0,0,0,0,0,0],\"delayLinkSel\":[0,0,0,0,0,0,0,0],"
        "\"showOutChEqualizer\":[0,0,0,0,0,0,0,0],\"currOutChannel\":0,\"linkMode\":0,"
        "\"lockMode\":0,\"inMixPhase\":[[0,0,0,0,0,0],[0,0,0,0,0,0],[0,0,0,0,0,0],[0,0,0,0,0,0],"
        "[0,0,0,0,0,0],[0,0,0,0,0,0],[0,0,0,0,0,0],[0,0,0,0,0,0],[0,0,0,0,0,0]]}";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << "no trailing newline";
    // No space, tab or line break appears anywhere, so the text is printed without formatting.
    EXPECT_EQ(text.find_first_of(" \t\r\n"), std::string::npos);
}

TEST(SceneProfileText, FloatsWidenedToDoubleAndPrintedAsCJsonDoes) {
    SceneConfig s;
    // 0.1f and 0.021f are not exact in binary, so their doubles need 17 digits:
    // 0.10000000149011612 and 0.020999999716877937. -3.5f and 1.25f are exact and print short. The
    // band's Q and gain appear as eqFactor and eqGain.
    s.channels[0].gain = 0.1f;
    s.channels[1].gain = -3.5f;
    s.channels[2].delay = 1.25f;
    s.channels[3].delay = 0.021f;
    ChannelBands(s, 0)[0].gain = 2.3f;
    ChannelBands(s, 0)[0].Q = 0.404f;
    const std::string text = WriteSceneProfile(s);
    for (const char* fragment :
         {"\"eqSize\":31,\"gain\":0.10000000149011612,", "\"eqSize\":31,\"gain\":-3.5,",
          "\"delay\":1.25,", "\"delay\":0.020999999716877937,",
          "{\"freq\":20,\"eqFactor\":0.40400001406669617,\"eqGain\":2.2999999523162842,"})
        EXPECT_NE(text.find(fragment), std::string::npos) << fragment;
    // Read back, the doubles narrow to the same floats.
    const Parsed doc(text);
    const cJSON* ch1 = cJSON_GetArrayItem(cJSON_GetObjectItem(doc.root, "channels"), 1);
    // Converting the parsed double back to float gives -3.5f exactly.
    EXPECT_EQ(float(cJSON_GetObjectItem(ch1, "gain")->valuedouble), -3.5f);
}

TEST(SceneProfileText, ModelAndNameAreTheProgramsWhateverTheScene) {
    SceneConfig s;
    s.model = 88;
    s.mainVolume = 12;
    s.linkOutputs[3] = 2;
    s.bridgeOutputs[1] = 1;
    s.inMixPhase[8][5] = 1;
    const std::string text = WriteSceneProfile(s);
    // The text always names model 89 and VELDORAN-6.8, even when the scene holds 88, while fields
    // such as mainVolume come from the scene.
    EXPECT_EQ(text.rfind("{\"model\":89,\"model_name\":\"VELDORAN-6.8\",\"mainVolume\":12,", 0),
              0u);
    EXPECT_NE(text.find("\"linkOutputs\":[-1,-1,-1,2,-1,-1,-1,-1]"), std::string::npos);
    EXPECT_NE(text.find("\"bridgeOutputs\":[0,1,0,0]"), std::string::npos);
    // inMixPhase[8][5] is the last number of the last row, so it is followed by the closing
    // brackets and the end of the document.
    EXPECT_NE(text.find("[0,0,0,0,0,1]]}"), std::string::npos);
}

// A JSON array of `n` copies of `cell`.
std::string Repeat(const std::string& cell, int n) {
    // Repeat("0", 3) gives "[0,0,0]", and an n of 0 gives "[]". Nested calls build nested arrays.
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + cell;
    return out + "]";
}

TEST(WholeProfileText, TopLevelGroupsInFileOrder) {
    SceneConfig current;
    current.channels[0].gain = 0.1f;
    current.linkSel[1] = 2;
    StoredScenes stored;
    // Stored scene n gets linkSel[0] = n + 1, that is 1 to 10, so its group can be told apart from
    // the other scenes and from the current scene.
    for (int n = 0; n < kStoredScenes; ++n) stored[size_t(n)].linkSel[0] = n + 1;
    SceneNames names{};
    // Name 0 holds the bytes A, 0, B, 0 followed by zeros, name 9 is all 0xFF, and names 1 to 8
    // stay zero.
    names[0] = {'A', 0, 'B', 0};
    names[9].fill(0xFF);
    const std::string text = WriteWholeProfile(current, stored, names);
    const Parsed doc(text);
    ASSERT_NE(doc.root, nullptr);

    const std::vector<std::string> group = {"csmViceSource", "csmViceCh", "csmViceGain", "linkSel",
                                            "delayLinkSel"};
    std::vector<std::string> keys = {"model",     "model_name",     "mainVolume", "acc",
                                     "subVolume", "mainVolumeMute", "sceneName"};
    keys.insert(keys.end(), group.begin(), group.end());
    keys.push_back("currentProfile");
    // The five group keys repeat at the top level, once for the current scene and once for each
    // stored scene. cJSON keeps the duplicate names, but cJSON_GetObjectItem finds only the first,
    // so the order is checked through Keys and on the text.
    for (int n = 0; n < kStoredScenes; ++n) keys.insert(keys.end(), group.begin(), group.end());
    keys.push_back("sceneArray");
    EXPECT_EQ(Keys(doc.root), keys);
    EXPECT_EQ(
        Keys(cJSON_GetObjectItem(doc.root, "currentProfile")),
        (std::vector<std::string>{"channels", "inputs", "inputMixVolume", "inMixPhase", "outputs",
                                  "outputs_bk", "linkOutputs", "bridgeOutputs",
                                  "showOutChEqualizer", "currOutChannel", "linkMode", "lockMode"}));
    const cJSON* scenes = cJSON_GetObjectItem(doc.root, "sceneArray");
    ASSERT_EQ(cJSON_GetArraySize(scenes), kStoredScenes);
    for (const cJSON* scene = scenes->child; scene != nullptr; scene = scene->next)
        EXPECT_EQ(Keys(scene), (std::vector<std::string>{
                                   "channels", "inputs", "inputMixVolume", "outputs", "outputs_bk",
                                   "linkOutputs", "bridgeOutputs", "showOutChEqualizer",
                                   "currOutChannel", "linkMode", "lockMode"}));

    const std::string zeros = "\"AAAAAAAAAAAAAAAAAAAAAA==\"";
    // Each name is printed as one string made from its bytes. The eight zero names share one text,
    // while names 0 and 9 each get their own.
    std::string nameList = "\"QQBCAAAAAAAAAAAAAAAAAA==\"";
    for (int n = 1; n < 9; ++n) nameList += "," + zeros;
    nameList += ",\"/////////////////////w==\"";
    EXPECT_EQ(text.rfind("{\"model\":89,\"model_name\":\"VELDORAN-6.8\",\"mainVolume\":-5,"
                         "\"acc\":0,\"subVolume\":0,\"mainVolumeMute\":0,\"sceneName\":[" +
                             nameList + "],\"csmViceSource\":[[9,9,9,9,9,9,0,0],",
                         0),
              0u);
    // The current scene's linkSel of 0,2,... sits in the group before currentProfile, while its
    // channel gain is inside currentProfile.
    EXPECT_NE(text.find("\"linkSel\":[0,2,0,0,0,0,0,0],\"delayLinkSel\":[0,0,0,0,0,0,0,0],"
                        "\"currentProfile\":{\"channels\":[{\"eqSize\":31,"
                        "\"gain\":0.10000000149011612,\"mute\":0,"),
              std::string::npos);
    // The ten stored scenes' groups, in scene order, right before "sceneArray".
    std::string groups;
    for (int n = 0; n < kStoredScenes; ++n) {
        // Each stored scene contributes 9 rows of [9,9,9,9,9,9,0,0] for csmViceSource, 9 rows of 8
        // zeros each for csmViceCh and csmViceGain, its own linkSel and a zero delayLinkSel.
        groups += ",\"csmViceSource\":" + Repeat("[9,9,9,9,9,9,0,0]", kInputSources) +
                  ",\"csmViceCh\":" + Repeat(Repeat("0", kMixColumns), kInputSources) +
                  ",\"csmViceGain\":" + Repeat(Repeat("0", kMixColumns), kInputSources) +
                  ",\"linkSel\":[" + std::to_string(n + 1) +
                  ",0,0,0,0,0,0,0],\"delayLinkSel\":[0,0,0,0,0,0,0,0]";
    }
    // The groups must follow the closing brace of currentProfile directly and come right before
    // sceneArray, with no other key between.
    EXPECT_NE(text.find("\"lockMode\":0}" + groups + ",\"sceneArray\":[{\"channels\":[{"),
              std::string::npos);
    // The last stored scene closes sceneArray and the document, so its closing brackets are the
    // last characters of the text.
    const std::string tail = "\"currOutChannel\":0,\"linkMode\":0,\"lockMode\":0}]}";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find_first_of(" \t\r\n"), std::string::npos);
}

class SceneProfileFile : public TempDirTest {
  protected:
    // Lists the temporary folder's entries except names starting with a dot, so a temporary file
    // left behind under any other name shows up.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
    static std::string Read(const std::string& path) {
        // The file is read whole in binary mode, so the bytes compare exactly with the text the
        // writer produced.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(SceneProfileFile, WritesExactlyTheTextAndReplacesAnOldFile) {
    const std::string path = dir_ + "/scene.spf";
    {
        std::ofstream old(path);
        // The old file is 100000 bytes, far longer than a profile, so any part of it left after
        // the new text would make the read-back differ.
        old << std::string(100000, 'x');  // longer than the profile
    }
    SceneConfig s;
    // An acc of 4 makes this text differ from that of a default scene.
    s.acc = 4;
    EXPECT_EQ(WriteSceneProfileFile(s, path), ProfileWriteResult::Ok);
    EXPECT_EQ(Read(path), WriteSceneProfile(s));
    EXPECT_EQ(Entries(), std::vector<std::string>{"scene.spf"}) << "no temporary file left";
}

TEST_F(SceneProfileFile, FailedWriteLeavesNoHalfFile) {
    // A missing parent folder gives CannotCreate.
    EXPECT_EQ(WriteSceneProfileFile(SceneConfig(), dir_ + "/missing/scene.spf"),
              ProfileWriteResult::CannotCreate);
    // The target is a folder: refused before anything is written.
    ASSERT_EQ(mkdir((dir_ + "/taken.spf").c_str(), 0755), 0);
    // A folder already at the target path gives Refused, and the listing that follows shows that
    // no other file was made beside it.
    EXPECT_EQ(WriteSceneProfileFile(SceneConfig(), dir_ + "/taken.spf"),
              ProfileWriteResult::Refused);
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken.spf"});
}

}  // namespace
