// Parameter values and arrays of the scene-file writer, as text and as
// binary blocks.
#include "writer_fixture.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Checks how the scene writer turns typed values into text or binary blocks. Single values run
// through a table of cases. Whole arrays go through array_line, which wraps the data in a
// ValueArray and adds the array flag to the type code, and arrays built piece by piece use
// begin_array, array_element and end_array. The flag given to SceneFile permits binary blocks, but
// the type code decides whether one is used. A block is the bytes 1 2 3, a type letter, a 32-bit
// count with the low byte first, and the raw memory.
const int kArray = ValueType::array;

struct ValueCase {
    const char* what;
    // A plain int, so that a case can hold codes without a written form, such as 8 and 19, and
    // codes combined with the array flag.
    int type;
    // What this points to depends on the type: string takes the characters themselves, while
    // string_ref takes the address of a pointer to them.
    const void* value;
    std::string expected;  // the line of the list-style parameter "p"
};

TEST(WriterValues, ScalarForms) {
    static const float f3[3] = {1, 2.5f, -3};
    static const float f4[4] = {1, 2, 3, 4};
    // A float1 is written as -1 when it is NaN or infinite, and also when it equals the largest or
    // lowest float. The last two are finite, so a test for finite values alone would not give this
    // result.
    static const float half = 0.5f, nan_f = std::numeric_limits<float>::quiet_NaN(),
                       inf_f = std::numeric_limits<float>::infinity(), max_f = FLT_MAX, min_f = -FLT_MAX;
    // d1_big is 2 to the power 128, just above the largest float. A single double1 is still
    // written in full with 16 decimals, unlike a double1 inside an array, where such a value
    // becomes -1.
    static const double d1 = 1.5, d1_big = 340282366920938463463374607431768211456.0, d3[3] = {0.25, 1e-50, 7};
    // The 5 shows that a boolean value other than 1 also counts as on.
    static const int i1 = -7, on = 5, off = 0, i2[2] = {1, 2}, i3[3] = {1, 2, 3}, i4[4] = {1, 2, 3, 4};
    // The first entry is too small for a float. A single matrix is rounded to float and writes it
    // as 0, while double3 writes 1e-50 for the same number.
    static const double m[16] = {1e-50, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    static const char* text = "abc";
    static const char* text_lf = "a\nb";
    const std::vector<ValueCase> cases = {
        {"float3", ValueType::float3, f3, "\"p\" 1 2.5 -3,\n"},
        {"float4", ValueType::float4, f4, "\"p\" 1 2 3 4,\n"},
        {"float4_alt", ValueType::float4_alt, f4, "\"p\" 1 2 3 4,\n"},
        {"float1", ValueType::float1, &half, "\"p\" 0.5,\n"},
        {"float1 NaN", ValueType::float1, &nan_f, "\"p\" -1,\n"},
        {"float1 infinity", ValueType::float1, &inf_f, "\"p\" -1,\n"},
        {"float1 largest float", ValueType::float1, &max_f, "\"p\" -1,\n"},
        {"float1 lowest float", ValueType::float1, &min_f, "\"p\" -1,\n"},
        {"double1", ValueType::double1, &d1, "\"p\" 1.5000000000000000,\n"},
        {"double1 has no range rule", ValueType::double1, &d1_big,
         "\"p\" 340282366920938463463374607431768211456.0000000000000000,\n"},
        {"double3", ValueType::double3, d3, "\"p\" 0.25 1e-50 7,\n"},
        {"int1", ValueType::int1, &i1, "\"p\" -7,\n"},
        {"int1_alt", ValueType::int1_alt, &i1, "\"p\" -7,\n"},
        {"boolean on", ValueType::boolean, &on, "\"p\" on,\n"},
        {"boolean off", ValueType::boolean, &off, "\"p\" off,\n"},
        {"matrix rounded", ValueType::matrix4, m, "\"p\" 0 0 0 0 0 1 0 0 0 0 1 0 10 20 30 1,\n"},
        {"string", ValueType::string, text, "\"p\" \"abc\",\n"},
        {"string_ref", ValueType::string_ref, &text, "\"p\" \"abc\",\n"},
        {"string with a line feed", ValueType::string, text_lf, "\"p\" xX610a62,\n"},
        {"string_ref with a line feed", ValueType::string_ref, &text_lf, "\"p\" xX610a62,\n"},
        {"float2", ValueType::float2, f3, "\"p\" 1 2.5,\n"},
        {"int2", ValueType::int2, i2, "\"p\" 1 2,\n"},
        {"int3", ValueType::int3, i3, "\"p\" 1 2 3,\n"},
        {"int4", ValueType::int4, i4, "\"p\" 1 2 3 4,\n"},
        {"code 8 has no form", 8, i4, "\"p\" ,\n"},
        {"code 19 has no form", 19, i4, "\"p\" ,\n"},
        {"float4_alt has no array form", ValueType::float4_alt | kArray, i4, "\"p\" ,\n"},
        {"float2 has no array form", ValueType::float2 | kArray, i4, "\"p\" ,\n"},
    };
    for (const ValueCase& c : cases) {
        SceneFile scene;
        // The answer is true even for a code that has no written form; the line then holds the
        // name, a blank and the comma, but no value.
        EXPECT_TRUE(scene->parameter("p", c.type, c.value));
        EXPECT_EQ(scene.bytes(), c.expected) << c.what;
    }
}

// Only the name's quotes and the final comma depend on the style. The value keeps its rules, so
// the text with a quote is still written in hex as 61 22 62.
TEST(WriterValues, StatementStyleWritesTheNameUnquotedWithoutComma) {
    SceneFile scene;
    const int three = 3;
    const char* name = "a\"b";
    scene->begin_group("g", true);
    scene.mark();
    scene->parameter("size", ValueType::int1, &three);
    scene->parameter("name", ValueType::string_ref, &name);
    EXPECT_EQ(scene.fresh(), "size 3\nname xX612262\n");
}

// Both types expect the address of a pointer variable. Here that address is valid and the pointer
// in it is null, so the name and comma are written with nothing between them.
TEST(WriterValues, NullPointerVariablesWriteNoValue) {
    SceneFile scene;
    ShaderBuffer* none = nullptr;
    const char* no_text = nullptr;
    scene->parameter("s", ValueType::shader_buffer, &none);
    scene->parameter("t", ValueType::string_ref, &no_text);
    EXPECT_EQ(scene.bytes(), "\"s\" ,\n\"t\" ,\n");
}

TEST(WriterValues, ReferencesToShaders) {
    SceneFile scene;
    // The exclamation mark tells a shader number apart from a plain integer, which would be
    // written as 12 alone.
    EXPECT_TRUE(scene->parameter_reference("diffuse", 12));
    EXPECT_EQ(scene.bytes(), "\"diffuse\" ! 12,\n");
}

// ---------------------------------------------------------------------------
// Arrays passed whole

std::string array_line(bool binary, int code, const void* data, uint32_t count, const char* name = "p") {
    SceneFile scene(binary);
    // The count is in elements, not in numbers: six floats passed as float3 have a count of 2.
    const ValueArray array = {data, count};
    scene->parameter(name, code | kArray, &array);
    return scene.bytes();
}

TEST(WriterArrays, TextForms) {
    const float triples[6] = {0, 0, 0, 1, 0, 0};
    const int ids[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Blanks separate the numbers of one element and commas separate the elements, which keeps the
    // two triples apart.
    EXPECT_EQ(array_line(false, ValueType::float3, triples, 2, "vertices"), "\"vertices\" [ 0 0 0,1 0 0 ] ,\n");
    EXPECT_EQ(array_line(false, ValueType::int1, ids, 10, "ids"), "\"ids\" [ 0,1,2,3,4,5,6,7,8,\n9 ] ,\n");

    // Nine elements on the first line, eight on every further one.
    std::vector<int> many(18);
    for (int i = 0; i < 18; ++i) many[i] = i;
    EXPECT_EQ(array_line(false, ValueType::int1_alt, many.data(), 18),
              "\"p\" [ 0,1,2,3,4,5,6,7,8,\n9,10,11,12,13,14,15,16,\n17 ] ,\n");

    // In an array a boolean is written as 1 or 0 instead of on or off, and the 7 becomes 1. It
    // stays text although binary blocks are permitted.
    const int flags[3] = {1, 0, 7};
    EXPECT_EQ(array_line(true, ValueType::boolean, flags, 3), "\"p\" [ 1,0,1 ] ,\n");

    const float f4[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // code 2 stays text with binary arrays on
    EXPECT_EQ(array_line(true, ValueType::float4, f4, 2), "\"p\" [ 1 2 3 4,5 6 7 8 ] ,\n");

    const float floats[3] = {std::numeric_limits<float>::quiet_NaN(), 2, FLT_MAX};
    EXPECT_EQ(array_line(false, ValueType::float1, floats, 3), "\"p\" [ -1,2,-1 ] ,\n");

    // The third value is the largest float held as a double. It becomes -1 too, so the limit
    // itself is already out of range.
    const double doubles[3] = {1.5, std::numeric_limits<double>::infinity(), 3.4028234663852886e38};
    EXPECT_EQ(array_line(false, ValueType::double1, doubles, 3),
              "\"p\" [ 1.5000000000000000,-1.0000000000000000,-1.0000000000000000 ] ,\n");

    const double d3[6] = {1, 2, 3, 0.5, 1e-50, 6};  // code 5 has no binary form
    EXPECT_EQ(array_line(true, ValueType::double3, d3, 2), "\"p\" [ 1 2 3,0.5 1e-50 6 ] ,\n");

    // With a count of zero the null pointer is acceptable and the brackets stay on one line. Text
    // arrays that hold elements put the closing bracket on a line of its own.
    EXPECT_EQ(array_line(false, ValueType::float1, nullptr, 0, "e"), "\"e\" [ ] ,\n");
    EXPECT_EQ(array_line(false, ValueType::string, nullptr, 0), "\"p\" [ ] ,\n");
}

// Matrices in an array keep their double values, so 1e-50 survives here although a single matrix4
// writes 0. They are text even with binary blocks permitted.
TEST(WriterArrays, MatricesAsTheyAreOneALine) {
    const double m[32] = {1e-50, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0,   0, 0, 1,
                          2,     0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0.5, 0, 0, 1};
    EXPECT_EQ(array_line(true, ValueType::matrix4, m, 2),
              "\"p\" [ 1e-50 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ,\n"
              "2 0 0 0 0 2 0 0 0 0 2 0 0.5 0 0 1 \n"
              "] ,\n");
}

TEST(WriterArrays, TextsOneALine) {
    // In an array both string codes take a list of pointers, so the same data serves string and
    // string_ref. The middle text contains a quote and is written in hex as 62 22 63.
    const char* texts[3] = {"a", "b\"c", ""};
    EXPECT_EQ(array_line(true, ValueType::string, texts, 3), "\"p\" [ \"a\",\nxX622263,\n\"\" \n] ,\n");
    EXPECT_EQ(array_line(true, ValueType::string_ref, texts, 1), "\"p\" [ \"a\" \n] ,\n");
}

// The count in a block is in numbers rather than elements, so the two triples below give 6. Floats
// and ints take four bytes each and a double takes eight; 1.0 appears as 00 00 80 3F for float.
TEST(WriterArrays, BinaryBlocks) {
    const float triples[6] = {0, 0, 0, 1, 0, 0};
    EXPECT_EQ(
        array_line(true, ValueType::float3, triples, 2, "vertices"),
        bytes_of({0x22, 0x76, 0x65, 0x72, 0x74, 0x69, 0x63, 0x65, 0x73, 0x22, 0x20, 0x5B, 0x20, 0x01, 0x02, 0x03, 0x63,
                  0x06, 0x00, 0x00, 0x00, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x00,
                  0x00, 0x80, 0x3F, 0,    0,    0,    0,    0,    0,    0,    0,    0x5D, 0x20, 0x2C, 0x0A}));

    const float floats[2] = {1.0f, -2.0f};
    EXPECT_EQ(array_line(true, ValueType::float1, floats, 2),
              "\"p\" [ " + bytes_of({1, 2, 3, 'f', 2, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0}) + "] ,\n");

    const double doubles[1] = {1.0};
    EXPECT_EQ(array_line(true, ValueType::double1, doubles, 1),
              "\"p\" [ " + bytes_of({1, 2, 3, 'r', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}) + "] ,\n");

    const int ints[2] = {1, -1};
    const std::string int_block = bytes_of({1, 2, 3, 'i', 2, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(array_line(true, ValueType::int1, ints, 2), "\"p\" [ " + int_block + "] ,\n");
    // Both integer codes share the letter i and give the same block, so a reader of the file
    // cannot tell them apart.
    EXPECT_EQ(array_line(true, ValueType::int1_alt, ints, 2), "\"p\" [ " + int_block + "] ,\n");

    // An empty array still gets the full block header with a count of zero, where the text form
    // would leave nothing between the brackets.
    EXPECT_EQ(array_line(true, ValueType::float1, nullptr, 0, "e"),
              "\"e\" [ " + bytes_of({1, 2, 3, 'f', 0, 0, 0, 0}) + "] ,\n");
    EXPECT_EQ(array_line(true, ValueType::float3, nullptr, 0),
              "\"p\" [ " + bytes_of({1, 2, 3, 'c', 0, 0, 0, 0}) + "] ,\n");
}

TEST(WriterArrays, LargeBlockIsTheRawMemory) {
    std::vector<float> values(3 * 100000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) * 0.25f;
    const std::string out = array_line(true, ValueType::float3, values.data(), 100000);
    // The count bytes read from the low end give 0x000493E0, which is 300000, three floats for
    // each of the 100000 triples.
    const std::string head = "\"p\" [ " + bytes_of({1, 2, 3, 'c', 0xE0, 0x93, 0x04, 0x00});
    // The last 4 stands for the closing bracket, blank, comma and line feed. The size has to be
    // right before the memcmp below, which would otherwise read past the end of the text, so this
    // check stops the test.
    ASSERT_EQ(out.size(), head.size() + values.size() * 4 + 4);
    EXPECT_EQ(out.substr(0, head.size()), head);
    EXPECT_EQ(std::memcmp(out.data() + head.size(), values.data(), values.size() * 4), 0);
    EXPECT_EQ(out.substr(out.size() - 4), "] ,\n");
}

// ---------------------------------------------------------------------------
// Arrays filled element by element

TEST(WriterIncrementalArrays, TextForms) {
    {
        SceneFile scene;
        const float t[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
        scene->begin_array("v");
        // Two triples fit on a line here, so the break comes after the second. The bracket is
        // followed by a line feed and the elements by a comma and a blank, which differs from an
        // array passed whole.
        for (int i = 0; i < 3; ++i) scene->array_element(ValueType::float3, t + 3 * i);
        scene->end_array();
        EXPECT_EQ(scene.bytes(), "\"v\" [\n0 0 0, 1 1 1,\n2 2 2 ],\n");
    }
    {
        SceneFile scene(true);  // code 23 is text even with binary arrays on
        scene->begin_array("n");
        // Six integers fit on a line, so the eight values break after the 5. The same code passed
        // as a whole array would give a binary block.
        for (int i = 0; i < 8; ++i) scene->array_element(ValueType::int1_alt, &i);
        scene->end_array();
        EXPECT_EQ(scene.bytes(), "\"n\" [\n0, 1, 2, 3, 4, 5,\n6, 7 ],\n");
    }
    {
        SceneFile scene(true);
        const char* names[2] = {"a", "b"};
        const float f4[4] = {1, 2, 3, 4};
        // Elements of different types may share an array as long as they are written as text.
        // string_ref again gets the address of a pointer and string the characters.
        scene->begin_array("mixed");
        scene->array_element(ValueType::string_ref, &names[0]);
        scene->array_element(ValueType::string, names[1]);
        scene->array_element(ValueType::float4, f4);
        scene->end_array();
        EXPECT_EQ(scene.bytes(), "\"mixed\" [\n\"a\", \"b\", 1 2 3 4 ],\n");
    }
    {
        SceneFile scene;
        scene->begin_array("empty");
        scene->end_array();
        EXPECT_EQ(scene.bytes(), "\"empty\" [\n ],\n");
    }
    {
        SceneFile scene;
        scene->set_options(0);  // indentation on: the elements' lines are indented
        const int one = 1;
        scene->begin_array("n");
        // Seven elements cross the break after the sixth, so both lines show their blank of
        // indentation.
        for (int i = 0; i < 7; ++i) scene->array_element(ValueType::int1, &one);
        scene->end_array();
        EXPECT_EQ(scene.bytes(), "\"n\" [\n 1, 1, 1, 1, 1, 1,\n 1 ],\n");
    }
}

TEST(WriterIncrementalArrays, BinaryForms) {
    {
        SceneFile scene(true);
        scene->begin_array("triangles");
        // The count stands before the data in the block, so the elements have to be collected
        // until end_array knows how many there are.
        for (int i = 0; i < 3; ++i) scene->array_element(ValueType::int1, &i);
        scene->end_array();
        EXPECT_EQ(
            scene.bytes(),
            "\"triangles\" [\n" + bytes_of({1, 2, 3, 'i', 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}) + " ],\n");
    }
    {
        SceneFile scene(true);
        const float t[3] = {1, 0, 0};
        const float half = 0.5f;
        scene->begin_array("v");
        scene->array_element(ValueType::float3, t);
        scene->end_array();
        // The second array starts with an empty collection: its block has the letter f and a count
        // of 1, with nothing left over from the triple, which counted as 3.
        scene->begin_array("f");
        scene->array_element(ValueType::float1, &half);
        scene->end_array();
        EXPECT_EQ(scene.bytes(), "\"v\" [\n" +
                                     bytes_of({1, 2, 3, 'c', 3, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0}) +
                                     " ],\n\"f\" [\n" + bytes_of({1, 2, 3, 'f', 1, 0, 0, 0, 0, 0, 0, 0x3F}) + " ],\n");
    }
    {
        // More words than one growth step of the accumulator, written in one block.
        SceneFile scene(true);
        // This exceeds the first capacity of 65536 words, so the storage has to grow while the
        // array is filled. The count bytes 70 11 01 00 are 0x00011170, which is 70000.
        const int n = 70000;
        scene->begin_array("many");
        for (int i = 0; i < n; ++i) scene->array_element(ValueType::int1, &i);
        scene->end_array();
        const std::string out = scene.bytes();
        const std::string head = "\"many\" [\n" + bytes_of({1, 2, 3, 'i', 0x70, 0x11, 0x01, 0x00});
        ASSERT_EQ(out.size(), head.size() + 4 * n + 4);
        EXPECT_EQ(out.substr(0, head.size()), head);
        int last;
        // The value is copied out because it can start at any offset in the text, where reading it
        // through an int pointer might be misaligned.
        std::memcpy(&last, out.data() + head.size() + 4 * (n - 1), 4);
        EXPECT_EQ(last, n - 1);
    }
}

// Storage grows only when a push finds no room. The first push gives 0 + 0 + 65536, push 65536
// just fills that, and push 65537 gives 65536 + 65536 + 65536.
TEST(BinaryAccumulator, GrowsByCountPlusCapacityPlus65536) {
    BinaryAccumulator words;
    EXPECT_EQ(words.capacity, 0);
    words.push(1);
    EXPECT_EQ(words.capacity, 65536);
    for (uint32_t i = 2; i <= 65536; ++i) words.push(i);
    EXPECT_EQ(words.capacity, 65536);
    words.push(65537);
    EXPECT_EQ(words.capacity, 3 * 65536);
    EXPECT_EQ(words.count, 65537);
    // The first and the last word together show that the old contents were kept in place and the
    // new word was added after them.
    EXPECT_EQ(words.storage[0], 1u);
    EXPECT_EQ(words.storage[65536], 65537u);
}

}  // namespace
