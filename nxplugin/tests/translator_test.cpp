#include <gtest/gtest.h>

#include "SceneTranslator.h"

namespace {

TEST(SceneTranslatorState, NewTranslator) {
    std::map<std::string, int32_t> history;
    std::map<std::string, bool> blanked;
    std::set<std::string> manual, modified;
    SceneTranslator t(&history, &blanked, &manual, &modified, 1000.0f, nullptr, nullptr);
    EXPECT_EQ(t.historyCounts, &history);
    EXPECT_EQ(t.blankedStates, &blanked);
    EXPECT_EQ(t.manualSelection, &manual);
    EXPECT_EQ(t.modifiedNames, &modified);
    EXPECT_TRUE(t.vertices.empty() && t.normals.empty() && t.uvs.empty() && t.indices.empty());
    EXPECT_TRUE(t.textureIndices.empty());
    EXPECT_EQ(t.mode, ExportRender);
    EXPECT_TRUE(t.includeNurbs);
    EXPECT_TRUE(t.separateMaterials);
    EXPECT_FALSE(t.includeSubComponents || t.singlePart || t.rendererHadScene);
    EXPECT_EQ(t.wrapper, nullptr);
    EXPECT_EQ(t.workPart, nullptr);
    EXPECT_EQ(t.updateObject, nullptr);
    EXPECT_EQ(t.ui, nullptr);
}

TEST(SceneTranslatorState, LengthFactorInSinglePrecision) {
    std::map<std::string, int32_t> history;
    std::map<std::string, bool> blanked;
    std::set<std::string> manual, modified;
    SceneTranslator mm(&history, &blanked, &manual, &modified, 1000.0f, nullptr, nullptr);
    SceneTranslator inch(&history, &blanked, &manual, &modified, 39.37008f, nullptr, nullptr);
    EXPECT_EQ(mm.lengthFactor, 1.0f);
    EXPECT_EQ(inch.lengthFactor, 0.03937008f);
}

}  // namespace
