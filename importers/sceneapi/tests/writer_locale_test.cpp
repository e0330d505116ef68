// The writer formats numbers with a decimal point whatever numeric locale the
// process had, and gives that locale back when it goes.
#include "writer_fixture.h"

#include <clocale>
#include <cstdio>
#include <string>

namespace {

TEST(WriterLocale, DecimalPointWhileAliveAndOldLocaleBackAfter) {
    // Kept as a string because later setlocale calls may overwrite the text behind the returned
    // pointer.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        GTEST_SKIP() << "skipped: the locale de_DE.UTF-8 cannot be set on this machine";
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%g", 1.5);
    // Proves that the locale really prints a comma; otherwise the checks below would pass without
    // testing anything.
    ASSERT_STREQ(probe, "1,5");
    {
        // The scope limits the writer's life, so the locale can be checked both during it and
        // after it.
        SceneFile scene;
        const float half = 0.5f;
        const double one_and_half = 1.5;
        const float triple[3] = {0.25f, 1, 2.5f};
        const ValueArray array = {triple, 3};
        scene->parameter("f", ValueType::float1, &half);
        scene->parameter("d", ValueType::double1, &one_and_half);
        scene->parameter("a", ValueType::float1 | ValueType::array, &array);
        scene->progress("p", 0.25f);
        EXPECT_EQ(scene.bytes(),
                  "\"f\" 0.5,\n\"d\" 1.5000000000000000,\n\"a\" [ 0.25,1,2.5 ] ,\nprogress \"p\" 0.250\n\n");
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    }
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "de_DE.UTF-8");
    std::snprintf(probe, sizeof probe, "%g", 1.5);
    EXPECT_STREQ(probe, "1,5");
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, before.c_str());
}

// Each writer restores what it found. The inner one found the "C" set by the outer, so its end
// changes nothing visible; only the outer brings the original back. This relies on destroying them
// in reverse order of creation.
TEST(WriterLocale, NestedWritersRestoreInTurn) {
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    {
        tavScene_api_file outer(nullptr, false);
        {
            tavScene_api_file inner(nullptr, false);
            EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
        }
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    }
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
}

}  // namespace
