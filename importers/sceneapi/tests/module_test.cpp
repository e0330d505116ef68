// Modules: the load block of the default import options, setters, table order.
#include <sceneapi/LightModule.h>
#include <sceneapi/tavSceneapi_oo.h>

#include "recording_factory.h"
#include "recording_scene.h"
#include "vtable_slot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Compares the exact list of scene calls made while the wrapper applies a module. The fixture
// members are built in declaration order, scene, factory, wrapper, since the later two take the
// address of the one before. A module supplies its options, apply_module puts them between
// begin_load and end_load, and RecordingScene keeps each call as text. Whole lists are compared,
// so a missing, extra or reordered call fails the test. The table test needs no objects and checks
// virtual function positions instead.
struct ModuleFixture : ::testing::Test {
    RecordingScene scene;
    RecordingFactory factory{&scene};
    tav::tavSceneapi_oo wrapper{&factory};
    tav::DefaultRTModule module;
    // Runs after the members are built, so whatever was recorded while the wrapper was constructed
    // stays out of the lists the tests compare.
    void SetUp() override { scene.calls.clear(); }
};

// A parameter line holds the name, the type code and the value as RecordingScene prints them. Code
// 7 is printed with the int32 prefix, code 6 as a bare integer. A meter scale of 1.0 shows as 1
// because the stream drops trailing zeros.
const Strings default_block = {
    "begin_load tavrtopt.so",
    "parameter import_mode 7 int32 1",
    "parameter import_merge_groups 7 int32 1",
    "parameter import_merge_objects 7 int32 1",
    "parameter import_up_vector 6 0",
    "parameter meter_scale 3 1",
    "parameter import_keep_original 7 int32 0",
    "parameter import_center_geometry 7 int32 1",
    "parameter import_snap_to_ground 7 int32 0",
    "parameter import_adjust_camera 7 int32 1",
    "parameter import_adjust_environment 7 int32 1",
    "parameter ext 7 int32 1",
    "end_load",
};

TEST_F(ModuleFixture, DefaultOptionsInOrderWithTheirTypes) {
    EXPECT_EQ(module.module_name, "tavrtopt.so");
    EXPECT_TRUE(wrapper.apply_module(&module));
    EXPECT_EQ(scene.calls, default_block);
}

// Every value set here differs from its default, so a setter without effect would leave its old
// line in the second block.
TEST_F(ModuleFixture, SettersChangeTheNextBlockOnly) {
    EXPECT_TRUE(wrapper.apply_module(&module));
    module.set_import_mode(false);
    module.set_import_merge_groups(false);
    module.set_import_merge_objects(false);
    module.set_import_up_vector(2);
    module.set_meter_scale(1000.0f);
    module.set_import_keep_original(true);
    module.set_import_center_geometry(false);
    module.set_import_snap_to_ground(true);
    module.set_import_adjust_camera(false);
    module.set_import_adjust_environment(false);
    module.set_ext(false);
    EXPECT_EQ(scene.calls, default_block);  // what was written stays as it was

    // The list accumulates: without this the second comparison would see 26 lines, both blocks of
    // 13, instead of the new one.
    scene.calls.clear();
    EXPECT_TRUE(wrapper.apply_module(&module));
    EXPECT_EQ(scene.calls, (Strings{
                               "begin_load tavrtopt.so",
                               "parameter import_mode 7 int32 0",
                               "parameter import_merge_groups 7 int32 0",
                               "parameter import_merge_objects 7 int32 0",
                               "parameter import_up_vector 6 2",
                               "parameter meter_scale 3 1000",
                               "parameter import_keep_original 7 int32 1",
                               "parameter import_center_geometry 7 int32 0",
                               "parameter import_snap_to_ground 7 int32 1",
                               "parameter import_adjust_camera 7 int32 0",
                               "parameter import_adjust_environment 7 int32 0",
                               "parameter ext 7 int32 0",
                               "end_load",
                           }));
}

// A module of another name writes its own options between the same brackets,
// and what the scene answers does not stop the block.
struct NamedModule : tav::LightModule {
    NamedModule() : LightModule("other.so") {}
    // Writes just the inner part; the brackets come from applying the module. The int argument
    // arrives at the scene as type code 6.
    void write_options(tav::tavSceneapi_oo* w) override { w->set_param("level", 3); }
};

TEST_F(ModuleFixture, AnyModuleWritesOneLoadBlock) {
    NamedModule named;
    // Even begin_load now answers false, yet the block must be complete and apply_module must
    // still return true.
    scene.answer = false;
    EXPECT_TRUE(wrapper.apply_module(&named));
    EXPECT_EQ(scene.calls, (Strings{"begin_load other.so", "parameter level 6 3", "end_load"}));
    named.reserved_1();
    EXPECT_FALSE(named.reserved_2());
}

TEST(ModuleTable, OperationsKeepTheirPositions) {
    // apply, reserved_1, reserved_2, then the destructor (two entries), then write_options.
    EXPECT_EQ(vtable_entry(&tav::LightNode::apply), 0);
    EXPECT_EQ(vtable_entry(&tav::LightNode::reserved_1), 1);
    EXPECT_EQ(vtable_entry(&tav::LightNode::reserved_2), 2);
    // Entries count from 0, so the destructor's pair takes 3 and 4 and write_options lands on 5.
    // The pair is how the Itanium C++ ABI, used by GCC and Clang on Linux, lays out a virtual
    // destructor. A virtual function added earlier would shift this.
    EXPECT_EQ(vtable_entry(&tav::LightModule::write_options), 5);
}

}  // namespace
