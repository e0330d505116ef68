// The scene wrapper: attachment, counters, the typed setters and the table order.
#include <sceneapi/tavSceneapi_oo.h>

#include "recording_factory.h"
#include "recording_scene.h"
#include "vtable_slot.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tav::tavSceneapi_oo;
using Strings = std::vector<std::string>;

// The entry the constructor must leave in the call list, compared verbatim including the double
// space.
const char* const banner = "print Quorvex SceneApi oo 9.1.0  (built Tue Apr 30 15:11:26 2019)";

// Factory calls land in the same list as the scene's own, so a single comparison proves the order
// across both objects: fetch the interface, attach, then write the banner and the version.
TEST(WrapperAttach, HookThenBannerThenVersion) {
    RecordingScene scene;
    RecordingFactory factory(&scene);
    {
        tavSceneapi_oo wrapper(&factory);
        EXPECT_EQ(wrapper.api(), &scene);
        EXPECT_EQ(factory.attached_with, &wrapper);
    }
    // Destroying the wrapper leaves the factory alone: no detach.
    EXPECT_EQ(scene.calls, (Strings{"factory get_api", "factory attach", banner, "version 9"}));
}

// A factory may hand out no interface. The constructor then stops after get_api: it does not
// attach, does not throw, and leaves api() null.
TEST(WrapperAttach, WithoutInterfaceNothingIsWritten) {
    RecordingFactory factory(nullptr);
    tavSceneapi_oo wrapper(&factory);
    EXPECT_EQ(wrapper.api(), nullptr);
    EXPECT_EQ(factory.log, (Strings{"factory get_api"}));
}

// Exceptions from either factory step pass through the constructor unchanged, and the step that
// failed is the last one recorded. A failing get_api means no attach; a failing attach means no
// banner and no version.
TEST(WrapperAttach, FactoryFailuresLeaveTheConstructor) {
    RecordingScene scene;
    RecordingFactory no_link(&scene);
    no_link.throw_in_get_api = true;
    EXPECT_THROW(tavSceneapi_oo{&no_link}, std::runtime_error);
    EXPECT_EQ(no_link.log, (Strings{"factory get_api"}));

    // The scene is used for both halves, so the list is emptied to hold only the second factory's
    // calls.
    scene.calls.clear();
    RecordingFactory bad_header(&scene);
    bad_header.throw_in_attach = true;
    EXPECT_THROW(tavSceneapi_oo{&bad_header}, std::runtime_error);
    EXPECT_EQ(scene.calls, (Strings{"factory get_api", "factory attach"}));
}

// The order of the members matters. They are built top to bottom: the factory needs the scene's
// address, and the wrapper already calls the factory in its constructor. They are destroyed in
// reverse, so the wrapper goes first.
struct AttachedWrapper : ::testing::Test {
    RecordingScene scene;
    RecordingFactory factory{&scene};
    tavSceneapi_oo wrapper{&factory};
    // Building the members has already recorded the attach sequence. Dropping it here lets each
    // test compare its own calls only.
    void SetUp() override { scene.calls.clear(); }
};

// Two independent counters, both starting at 1. The calls are interleaved on purpose: with one
// shared counter the first begin_shader would return 2 instead of 1. Each number returned must
// also be the one sent to the scene.
TEST_F(AttachedWrapper, IdsAndShaderIdsAreCountedApart) {
    EXPECT_EQ(wrapper.new_id(), 1);
    EXPECT_EQ(wrapper.begin_shader("surface"), 1);
    EXPECT_EQ(wrapper.new_id(), 2);
    EXPECT_EQ(wrapper.new_id(), 3);
    EXPECT_EQ(wrapper.begin_shader("displace"), 2);
    EXPECT_EQ(scene.calls,
              (Strings{"id 1", "begin_shader_id surface 1", "id 2", "id 3", "begin_shader_id displace 2"}));

    // init takes another interface and starts both counts again.
    RecordingScene other;
    // The new scene's list, checked below, holds no banner or version entry, so init only switches
    // the interface and resets the counters.
    wrapper.init(&other);
    EXPECT_EQ(wrapper.api(), &other);
    EXPECT_EQ(wrapper.new_id(), 1);
    EXPECT_EQ(wrapper.begin_shader("surface"), 1);
    EXPECT_EQ(other.calls, (Strings{"id 1", "begin_shader_id surface 1"}));
}

// Each overload must reach the scene as one parameter call with its own type code. The code of a
// vector is 32768 above that of its element: int32_t has 6 and 32774, float has 3 and 32771,
// double has 4 and 32772. An empty vector is still sent, with count 0, and a bool travels as an
// int32 of 1 or 0.
TEST_F(AttachedWrapper, SettersPassTheirTypeCodeAndValue) {
    const float f3[3] = {1.5f, 2, 3};
    const double d3[3] = {0.25, -1, 4};
    tavSceneapi_oo::Matrix4 identity{};
    tavSceneapi_oo::Matrix4 moved{};
    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix stored as 16 numbers in a row.
    for (int i = 0; i < 4; ++i) identity[5 * i] = moved[5 * i] = 1;
    // Index 12 starts the last group of four, which is why the second matrix ends in 7 0 0 1 in
    // the record.
    moved[12] = 7;
    struct Case {
        std::function<bool()> call;
        std::string recorded;
    };
    const std::vector<Case> cases = {
        {[&] { return wrapper.set_param("name", std::string("Part 1")); }, "parameter name 10 \"Part 1\""},
        {[&] { return wrapper.set_param("empty", std::string()); }, "parameter empty 10 \"\""},
        {[&] { return wrapper.set_param("color", f3); }, "parameter color 1 1.5 2 3"},
        {[&] { return wrapper.set_param("origin", d3); }, "parameter origin 5 0.25 -1 4"},
        {[&] { return wrapper.set_param("d", 1.5); }, "parameter d 4 1.5"},
        {[&] { return wrapper.set_param("f", 1000.0f); }, "parameter f 3 1000"},
        {[&] { return wrapper.set_param("i", -3); }, "parameter i 6 -3"},
        {[&] { return wrapper.set_param("on", true); }, "parameter on 7 int32 1"},
        {[&] { return wrapper.set_param("off", false); }, "parameter off 7 int32 0"},
        {[&] {
             return wrapper.set_param("m", std::vector<tavSceneapi_oo::Matrix4>{identity, moved});
         },
         "parameter m 32777 count 2 [1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 1 0 0 0 0 1 0 0 0 0 1 0 7 0 0 1]"},
        {[&] {
             return wrapper.set_param("ints", std::vector<int32_t>{3, -1});
         },
         "parameter ints 32774 count 2 [3 -1]"},
        {[&] { return wrapper.set_param("floats", std::vector<float>{0.5f}); }, "parameter floats 32771 count 1 [0.5]"},
        {[&] {
             return wrapper.set_param("doubles", std::vector<double>{1, 2, 3});
         },
         "parameter doubles 32772 count 3 [1 2 3]"},
        {[&] {
             return wrapper.set_param("vertices", std::vector<tavSceneapi_oo::Point3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 2}});
         },
         "parameter vertices 32769 count 3 [0 0 0 1 0 0 0 1 2]"},
        {[&] { return wrapper.set_param("none", std::vector<tavSceneapi_oo::Point3>{}); },
         "parameter none 32769 count 0 []"},
        {[&] { return wrapper.set_param("none", std::vector<int32_t>{}); }, "parameter none 32774 count 0 []"},
    };
    // The whole table runs with both answers, so a setter that ignored the scene's result and
    // returned a constant would fail in one round. The recorded call must be the same in both.
    for (bool answer : {true, false}) {
        scene.answer = answer;
        for (const auto& c : cases) {
            scene.calls.clear();
            EXPECT_EQ(c.call(), answer) << c.recorded;
            EXPECT_EQ(scene.calls, Strings{c.recorded});
        }
    }
}

TEST_F(AttachedWrapper, CStringValueIsRefused) {
    try {
        // A literal picks the const char* overload, ahead of the conversions to bool and
        // std::string. That is why the table above wraps its texts in std::string. Without this
        // overload the literal would silently be taken as a bool.
        wrapper.set_param("name", "text");
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "const char * are deprecated");
    }
    // The refusal comes before anything is sent, so the scene sees no half-made parameter.
    EXPECT_TRUE(scene.calls.empty());
}

TEST_F(AttachedWrapper, TransformsGroupsAndPassThroughs) {
    double m[16] = {};
    // Sixteen different numbers, so a transposed or reordered matrix would not match the expected
    // text.
    for (int i = 0; i < 16; ++i) m[i] = i;
    const std::string values = "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15";
    wrapper.transform(m);
    // The flag chooses the scene call: false does the same as the one-argument form, true goes to
    // set_transform.
    wrapper.transform(m, false);
    wrapper.transform(m, true);
    EXPECT_TRUE(wrapper.begin_group("Body 1"));
    // Recorded in decimal: 0x10400 is 65536 + 1024 = 66560.
    wrapper.flags(0x10400);
    wrapper.progress("Export", 0.5f);
    wrapper.end_shader();
    wrapper.end_group();
    EXPECT_EQ(scene.calls, (Strings{"transform " + values, "transform " + values, "set_transform " + values,
                                    "begin_group Body 1 instance", "flags 66560", "progress Export 0.5", "end_shader",
                                    "end_group"}));
    // begin_group hands back the scene's answer, so the refusal must come through as well.
    scene.answer = false;
    EXPECT_FALSE(wrapper.begin_group("x"));
}

// Programs built against the library call the wrapper through its table.
TEST(WrapperTable, OperationsKeepTheirPositions) {
    using W = tavSceneapi_oo;
    using S = const std::string&;
    // Entry k + 1 holds slot k: the destructor, slot 0, takes two entries.
    const std::vector<std::ptrdiff_t> entries = {
        vtable_entry(&W::init),
        vtable_entry(&W::new_id),
        vtable_entry(&W::apply_module),
        vtable_entry(&W::progress),
        vtable_entry(&W::begin_group),
        vtable_entry(&W::end_group),
        vtable_entry(&W::begin_shader),
        vtable_entry(&W::end_shader),
        vtable_entry(static_cast<bool (W::*)(S, const char*)>(&W::set_param)),
        vtable_entry(static_cast<bool (W::*)(S, S)>(&W::set_param)),
        vtable_entry(static_cast<bool (W::*)(S, const float*)>(&W::set_param)),
        vtable_entry(static_cast<bool (W::*)(S, const double*)>(&W::set_param)),
        vtable_entry(static_cast<bool (W::*)(S, double)>(&W::set_param)),
        vtable_entry(static_cast<bool (W::*)(S, float)>(&W::set_param)),
        vtable_entry(static_cast<bool (W::*)(S, int32_t)>(&W::set_param)),
        vtable_entry(static_cast<bool (W::*)(S, bool)>(&W::set_param)),
        vtable_entry(static_cast<bool (W::*)(S, const std::vector<W::Matrix4>&)>(&W::set_param)),
        vtable_entry(static_cast<bool (W::*)(S, const std::vector<int32_t>&)>(&W::set_param)),
        vtable_entry(static_cast<bool (W::*)(S, const std::vector<float>&)>(&W::set_param)),
        vtable_entry(static_cast<bool (W::*)(S, const std::vector<double>&)>(&W::set_param)),
        vtable_entry(static_cast<bool (W::*)(S, const std::vector<W::Point3>&)>(&W::set_param)),
        vtable_entry(static_cast<void (W::*)(const double*)>(&W::transform)),
        vtable_entry(static_cast<void (W::*)(const double*, bool)>(&W::transform)),
        vtable_entry(&W::flags),
        vtable_entry(&W::api),
    };
    // The list begins at slot 1, so its index is slot - 1 and the expected entry is slot + 1: init
    // has index 0, slot 1 and entry 2, while api, the last of 25, has entry 26. An operation that
    // is no longer virtual gives -1 and fails too. Adding, removing or reordering a virtual shifts
    // everything after it.
    for (std::size_t slot = 1; slot <= entries.size(); ++slot)
        EXPECT_EQ(entries[slot - 1], static_cast<std::ptrdiff_t>(slot + 1)) << "slot " << slot;
}

}  // namespace
