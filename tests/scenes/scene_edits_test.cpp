// The scene window's rules: which scene a row stands for, names cut to the
// unit's eight code units, and the name check before a save.
#include <gtest/gtest.h>

#include <string>

#include "control/scene_edits.h"

namespace {

namespace se = scene_edits;

TEST(SceneEdits, RowsStandForScenesOneToTen) {
    const struct {
        int row;
        int scene;
    } cases[] = {{-1, 0}, {0, 1}, {3, 4}, {9, 10}, {10, 0}, {42, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(se::SceneOfRow(c.row), c.scene) << c.row;
        if (c.scene != 0) {
            EXPECT_EQ(se::RowOfScene(c.scene), c.row) << c.scene;
        }
    }
    EXPECT_EQ(se::RowOfScene(0), -1);
    EXPECT_EQ(se::RowOfScene(11), -1);
}

TEST(SceneEdits, NamesKeepEightCodeUnitsLittleEndian) {
    const SceneName cut = se::NameFromUnits(u"ABCDEFGHIJK");
    EXPECT_EQ(se::NameUnits(cut), u"ABCDEFGH");
    EXPECT_EQ(cut[0], 'A');
    EXPECT_EQ(cut[1], 0);
    const SceneName wide = se::NameFromUnits(u"场景");
    EXPECT_EQ(wide[0], 0x3A);  // U+573A
    EXPECT_EQ(wide[1], 0x57);
    EXPECT_EQ(wide[4], 0);
    EXPECT_TRUE(se::IsEmptyName(se::NameFromUnits(u"")));
}

TEST(SceneEdits, ANameTakenByAnotherSceneIsRefusedAndTheOldNameStays) {
    ControllerModel m;
    m.sceneNames[2] = se::NameFromUnits(u"B");
    m.sceneNames[6] = se::NameFromUnits(u"A");
    const struct {
        const char16_t* name;
        int scene;
        bool accepted;
        int clash;
        const char16_t* kept;
    } cases[] = {
        {u"A", 3, false, 7, u"B"},   // scene 7 has it
        {u"A", 7, true, 0, u"A"},    // its own name again
        {u"AB", 3, true, 0, u"AB"},  // only the same whole name clashes
        {u"", 3, true, 0, u""},      // an empty name never clashes
    };
    for (const auto& c : cases) {
        ControllerModel after = m;
        const se::NameResult r = se::NameScene(after, c.scene, se::NameFromUnits(c.name));
        EXPECT_EQ(r.accepted, c.accepted);
        EXPECT_EQ(r.clashScene, c.clash);
        EXPECT_EQ(se::NameUnits(after.sceneNames[size_t(c.scene - 1)]), c.kept);
    }
}

TEST(SceneEdits, AcknowledgedSavesAndDeletesKeepTheValidMask) {
    ControllerModel m;
    se::MarkSaved(m, 1);
    se::MarkSaved(m, 10);
    EXPECT_EQ(m.sceneValidMask, 0x201);
    se::MarkDeleted(m, 1);
    se::MarkSaved(m, 11);  // no such scene
    EXPECT_EQ(m.sceneValidMask, 0x200);
    m.sceneNames[4] = se::NameFromUnits(u"X");
    se::ClearName(m, 5);
    EXPECT_FALSE(se::HasName(m, 5));
}

}  // namespace
