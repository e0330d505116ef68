// The live library implements the scene interface slot by slot, so the
// position of every operation in the virtual table is part of the contract.
#include <sceneapi/tavScene_api.h>

#include "vtable_slot.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// Pairs an operation's name with the table entry worked out for it. Only the entry is compared;
// the name is there to label a failure.
struct Slot {
    const char* name;
    std::ptrdiff_t slot;
};

// Builds the label and the member pointer from one token, so a row cannot check one operation
// under the name of another.
#define SLOT(op) \
    Slot { #op, vtable_entry(&tavScene_api::op) }

TEST(SceneInterface, OperationsKeepTheirTablePositions) {
    // The order of the rows is the expectation itself: a row's place says where its operation
    // belongs. The reserved names help when checking by eye, since reserved_51 has to be the 51st
    // row.
    const std::vector<Slot> slots = {
        SLOT(reserved_1),
        SLOT(connect),
        SLOT(disconnect),
        SLOT(reserved_4),
        SLOT(begin_group),
        SLOT(end_group),
        SLOT(begin_object),
        SLOT(end_object),
        SLOT(begin_geometry),
        SLOT(end_geometry),
        SLOT(begin_animation),
        SLOT(end_animation),
        SLOT(begin_load),
        SLOT(end_load),
        SLOT(begin_options),
        SLOT(end_options),
        SLOT(begin_camera),
        SLOT(end_camera),
        SLOT(begin_image),
        SLOT(end_image),
        SLOT(begin_output),
        SLOT(end_output),
        SLOT(begin_light),
        SLOT(end_light),
        SLOT(begin_accel),
        SLOT(end_accel),
        SLOT(transform),
        SLOT(set_transform),
        SLOT(scale),
        SLOT(rotate),
        SLOT(translate),
        SLOT(begin_matrix),
        SLOT(end_matrix),
        SLOT(begin_material),
        SLOT(material_reference),
        SLOT(end_material),
        SLOT(shader_inline),
        SLOT(shader_reference),
        SLOT(begin_shader),
        SLOT(begin_shader_id),
        SLOT(end_shader),
        SLOT(shader_buffer),
        SLOT(push_shader_buffer),
        SLOT(pop_shader_buffer),
        SLOT(parameter),
        SLOT(parameter_reference),
        SLOT(parameter_shader),
        SLOT(begin_array),
        SLOT(end_array),
        SLOT(array_element),
        SLOT(reserved_51),
        SLOT(reserved_52),
        SLOT(reserved_53),
        SLOT(attribute),
        SLOT(raw_text),
        SLOT(set_options),
        SLOT(version),
        SLOT(reserved_58),
        SLOT(progress),
        SLOT(icon),
        SLOT(binary_data),
        SLOT(id),
        SLOT(flags),
        SLOT(reserved_64),
        SLOT(render),
        SLOT(print),
        SLOT(error),
    };
    // The loop below compares only the rows that exist, so a row lost from the end would go
    // unnoticed without this count.
    ASSERT_EQ(slots.size(), 67u);  // plus the destructor: 68 operations
    for (std::size_t k = 0; k < slots.size(); ++k) {
        const std::ptrdiff_t position = static_cast<std::ptrdiff_t>(k) + 1;
        // The entry is one more than the position. For connect, k is 1, the position 2 and the
        // expected entry 3.
        EXPECT_EQ(slots[k].slot, position + 1) << slots[k].name << " belongs at position " << position;
    }
}

TEST(SceneInterface, ValueCodesAreTheWireValues) {
    // Each right-hand number is written out on purpose, so renumbering an enumerator fails here.
    // The codes have gaps, such as 8, 11 and 12, and must not be closed up.
    const std::vector<std::pair<int, int>> codes = {
        {ValueType::float3, 1},      {ValueType::float4, 2},     {ValueType::float1, 3},
        {ValueType::double1, 4},     {ValueType::double3, 5},    {ValueType::int1, 6},
        {ValueType::boolean, 7},     {ValueType::matrix4, 9},    {ValueType::string, 10},
        {ValueType::string_ref, 13}, {ValueType::float2, 14},    {ValueType::float4_alt, 15},
        {ValueType::int2, 16},       {ValueType::int3, 17},      {ValueType::int4, 18},
        {ValueType::int1_alt, 23},   {ValueType::array, 0x8000}, {ValueType::shader_buffer, 0x10000},
    };
    for (const auto& [code, wire] : codes) EXPECT_EQ(code, wire);
    // First the element pointer, then the 32-bit count.
    EXPECT_EQ(offsetof(ValueArray, data), 0u);
    // No padding may come between the members: the count starts at byte 8 with 64-bit pointers.
    EXPECT_EQ(offsetof(ValueArray, count), sizeof(void*));
    // The offset alone would also hold for a 64-bit count, so the width needs its own check.
    EXPECT_EQ(sizeof(ValueArray::count), 4u);
}

}  // namespace
