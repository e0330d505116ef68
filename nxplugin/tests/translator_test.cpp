/*
 * Checks the state of a SceneTranslator straight after construction, before any translation runs.
 */
#include <gtest/gtest.h>

#include "SceneTranslator.h"

namespace {

TEST(SceneTranslatorState, NewTranslator) {
    ChangeLog changes;
    SceneTranslator t(changes, 1000.0f, nullptr, nullptr);
    // The translator points at the log's own containers rather than at copies, so the ChangeLog
    // must outlive it.
    EXPECT_EQ(t.historyCounts, &changes.historyCounts);
    EXPECT_EQ(t.blankedStates, &changes.blankedStates);
    EXPECT_EQ(t.manualSelection, &changes.manualSelection);
    EXPECT_EQ(t.modifiedNames, &changes.modifiedNames);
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
    ChangeLog changes;
    SceneTranslator mm(changes, 1000.0f, nullptr, nullptr);
    SceneTranslator inch(changes, 39.37008f, nullptr, nullptr);
    // The expected factors are the constructor argument divided by 1000, so 39.37008 gives
    // 0.03937008. EXPECT_EQ compares exactly, so even a last-bit rounding difference fails.
    EXPECT_EQ(mm.lengthFactor, 1.0f);
    EXPECT_EQ(inch.lengthFactor, 0.03937008f);
}

}  // namespace
