// Statements and blocks of the scene-file writer, byte for byte.
#include "writer_fixture.h"
#include "vtable_slot.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace {

// Runs the scene writer's calls and compares the text they produce byte for byte. Short calls sit
// in a table of lambdas, where a case pairs a call with its whole output. Longer tests make a
// sequence of calls on one SceneFile, because the open blocks decide the parameter style, the
// indentation and whether a section may begin. In these sequences mark() sets a starting point and
// fresh() returns what was written after it. Other tests cover a writer without a stream, the text
// limit, a growable stack and the order of the virtual slots.
struct StatementCase {
    const char* what;
    // The table loop ignores what the writer call returns, so a case that cares about the answer,
    // such as render or modify_camera, checks it inside its own lambda.
    std::function<void(tavScene_api_file&)> call;
    std::string expected;
};

// Entry 12 is 1e-50, which is smaller than the smallest float. It tells the two precisions apart:
// transform and set_transform go through float and write 0, while scale keeps the double and
// writes 1e-50. The values 2.5 and -3 are exact in both.
const double kIdentityTiny[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1e-50, 2.5, -3, 1};
// The leading zero byte shows that the length decides how much is written, not a terminator. Each
// byte becomes two lower-case digits, so the three bytes give 00abff, and starting one byte later
// with length 2 gives abff.
const unsigned char kIconBytes[3] = {0x00, 0xAB, 0xFF};

TEST(WriterStatements, EachStatementWritesItsText) {
    const std::vector<StatementCase> cases = {
        {"instance group", [](tavScene_api_file& w) { w.begin_group("P", true); }, "\ngroup \"P\" {\n"},
        {"group definition", [](tavScene_api_file& w) { w.begin_group("P", false); }, "\n#define group \"P\" {\n"},
        {"utf-8 name in hex", [](tavScene_api_file& w) { w.begin_group("caf\xC3\xA9", true); },
         "\ngroup xX636166c3a9 {\n"},
        {"quote in name in hex", [](tavScene_api_file& w) { w.begin_group("a\"b", true); }, "\ngroup xX612262 {\n"},
        {"carriage return in hex", [](tavScene_api_file& w) { w.begin_group("\r", true); }, "\ngroup xX0d {\n"},
        {"empty name", [](tavScene_api_file& w) { w.begin_group("", true); }, "\ngroup \"\" {\n"},
        {"end group", [](tavScene_api_file& w) { w.end_group(); }, "}\n"},
        {"object", [](tavScene_api_file& w) { w.begin_object("O", true); }, "object \"O\" {\n"},
        {"object definition", [](tavScene_api_file& w) { w.begin_object("O", false); }, "#define object \"O\" {\n"},
        {"geometry", [](tavScene_api_file& w) { w.begin_geometry("triangles"); }, "geometry \"triangles\" {\n"},
        {"animation", [](tavScene_api_file& w) { w.begin_animation("a", "b"); }, "animation \"a\" \"b\" {\n"},
        {"load", [](tavScene_api_file& w) { w.begin_load("rt"); }, "load \"rt\" {\n"},
        {"options", [](tavScene_api_file& w) { w.begin_options(); }, "\noptions {\n"},
        {"named camera", [](tavScene_api_file& w) { w.begin_camera("cam"); }, "\ncamera \"cam\" {\n"},
        {"camera", [](tavScene_api_file& w) { w.begin_camera(nullptr); }, "\ncamera {\n"},
        {"image", [](tavScene_api_file& w) { w.begin_image(); }, "\nimage {\n"},
        {"options closed",
         [](tavScene_api_file& w) {
             // The begin call is needed for the closing brace: end_options writes nothing when no
             // options section is open.
             w.begin_options();
             w.end_options();
         },
         "\noptions {\n}\n"},
        {"output",
         [](tavScene_api_file& w) {
             w.begin_output("a", "b", "c");
             w.end_output();
         },
         "output \"a\" \"b\" \"c\" {\n}\n"},
        {"light",
         [](tavScene_api_file& w) {
             w.begin_light("L");
             w.end_light();
         },
         "\nlight \"L\" {\n}\n"},
        {"accel",
         [](tavScene_api_file& w) {
             w.begin_accel("A");
             w.end_accel();
         },
         "\naccel \"A\" {\n}\n"},
        {"transform in single precision", [](tavScene_api_file& w) { w.transform(kIdentityTiny); },
         "transform 1 0 0 0 0 1 0 0 0 0 1 0 0 2.5 -3 1\n"},
        {"set transform", [](tavScene_api_file& w) { w.set_transform(kIdentityTiny); },
         "set transform 1 0 0 0 0 1 0 0 0 0 1 0 0 2.5 -3 1\n"},
        {"scale", [](tavScene_api_file& w) { w.scale(1, 2.5, 1e-50); }, "scale 1 2.5 1e-50\n"},
        {"rotate", [](tavScene_api_file& w) { w.rotate(90, 0, -1); }, "rotate 90 0 -1\n"},
        {"translate", [](tavScene_api_file& w) { w.translate(0.25, 0, 3); }, "translate 0.25 0 3\n"},
        {"matrix",
         [](tavScene_api_file& w) {
             w.begin_matrix("X");
             w.end_matrix();
         },
         "#define matrix \"X\" {\n}\n"},
        {"material",
         [](tavScene_api_file& w) {
             // The instance form starts directly with its keyword, while the definition form in
             // the next case begins with an empty line, so the two need separate expectations.
             w.begin_material("M", true);
             w.end_material();
         },
         "material \"M\" {\n}\n"},
        {"material definition", [](tavScene_api_file& w) { w.begin_material("M", false); },
         "\n#define material \"M\" {\n"},
        {"material reference", [](tavScene_api_file& w) { w.material_reference("M"); }, "material \"M\"\n"},
        {"shader reference kind 0", [](tavScene_api_file& w) { w.shader_reference(0, 5); }, "surface 5\n"},
        {"shader reference kind 1", [](tavScene_api_file& w) { w.shader_reference(1, 5); }, "shadow 5\n"},
        {"shader reference kind 2", [](tavScene_api_file& w) { w.shader_reference(2, 5); }, "volume 5\n"},
        {"shader reference kind 3", [](tavScene_api_file& w) { w.shader_reference(3, 5); }, "reflection map 5\n"},
        {"shader reference kind 7", [](tavScene_api_file& w) { w.shader_reference(7, 5); },
         "// assuming surface shader\nsurface 5\n"},
        {"shader reference kind -1", [](tavScene_api_file& w) { w.shader_reference(-1, 5); },
         "// assuming surface shader\nsurface 5\n"},
        {"null inline shader", [](tavScene_api_file& w) { w.shader_inline(0, nullptr); }, ""},
        {"named shader",
         [](tavScene_api_file& w) {
             // A shader with a name is written straight to the file. With a null name the text is
             // collected in a ShaderBuffer instead, which the tests further down rely on.
             w.begin_shader("S", "tav_diffuse");
             w.end_shader();
         },
         "#define shader \"S\" \"tav_diffuse\" {\n}\n"},
        {"shader by number",
         [](tavScene_api_file& w) {
             // The arguments come as type and then number, but the number is written first, and
             // here the type stands without quotes.
             w.begin_shader_id("tav_diffuse", 5);
             w.end_shader();
         },
         "#define shader 5 tav_diffuse {\n}\n"},
        {"attribute", [](tavScene_api_file& w) { w.attribute("process identifier", "42"); },
         "attribute \"process identifier\" \"42\"\n"},
        {"raw text is not a format", [](tavScene_api_file& w) { w.raw_text("50%d %s%n"); }, "50%d %s%n"},
        {"version -1", [](tavScene_api_file& w) { w.version(-1); }, "version 8\n\n"},
        {"version 9", [](tavScene_api_file& w) { w.version(9); }, "version 9\n\n"},
        {"progress", [](tavScene_api_file& w) { w.progress("loading", 0.5f); }, "progress \"loading\" 0.500\n\n"},
        {"icon", [](tavScene_api_file& w) { w.icon(kIconBytes, 3); }, "icon bX00abff\n"},
        {"empty icon", [](tavScene_api_file& w) { w.icon(nullptr, 0); }, "icon bX\n"},
        {"negative icon length", [](tavScene_api_file& w) { w.icon(kIconBytes, -4); }, "icon bX\n"},
        {"binary data", [](tavScene_api_file& w) { w.binary_data("thumb", kIconBytes + 1, 2); }, "thumb bXabff\n"},
        {"id", [](tavScene_api_file& w) { w.id(4000000000u); }, "id 4000000000\n"},
        {"flags", [](tavScene_api_file& w) { w.flags(0x8000); }, "flags 32768\n"},
        {"render", [](tavScene_api_file& w) { EXPECT_TRUE(w.render()); }, "\nrender\n"},
        {"print is not escaped", [](tavScene_api_file& w) { w.print("a\"b%d\n"); }, "#print \"a\"b%d\n\"\n"},
        {"error", [](tavScene_api_file& w) { w.error("bad"); }, "#error \"bad\"\n"},
        {"modify camera", [](tavScene_api_file& w) { EXPECT_TRUE(w.modify_camera("c")); },
         "#modify \ncamera \"c\" {\n"},
        {"slots without work",
         [](tavScene_api_file& w) {
             // set_options changes only how later calls write, so like the two reserved slots it
             // must leave the file empty.
             w.reserved_1();
             w.reserved_58();
             w.set_options(0x400001);
         },
         ""},
    };
    for (const StatementCase& c : cases) {
        // Each case needs a writer of its own. Many cases leave their block open, and an open
        // options section, for example, would make the camera case after it return false and write
        // nothing.
        SceneFile scene;
        c.call(*scene);
        EXPECT_EQ(scene.bytes(), c.expected) << c.what;
    }
}

// Pins the return values that callers see. The begin calls are never closed here, so the true
// answers also hold while other blocks are open. Options, camera and image are left out because
// their answer depends on what is open.
TEST(WriterStatements, FixedAnswers) {
    SceneFile scene;
    EXPECT_FALSE(scene->connect("localhost", 1, 4));
    EXPECT_FALSE(scene->disconnect());
    EXPECT_FALSE(scene->reserved_4());
    EXPECT_FALSE(scene->reserved_64());
    EXPECT_EQ(scene->reserved_51(), 10);
    EXPECT_EQ(scene->reserved_52(), 10);
    EXPECT_EQ(scene->reserved_53(), 0);
    EXPECT_FALSE(scene->end_animation());
    EXPECT_TRUE(scene->begin_group("g", true));
    EXPECT_TRUE(scene->begin_object("o", true));
    EXPECT_TRUE(scene->begin_geometry("t"));
    EXPECT_TRUE(scene->begin_load("m"));
    EXPECT_TRUE(scene->begin_light("l"));
    EXPECT_TRUE(scene->begin_accel("a"));
    EXPECT_TRUE(scene->begin_matrix("x"));
    EXPECT_TRUE(scene->begin_material("m", true));
    EXPECT_TRUE(scene->material_reference("m"));
    EXPECT_TRUE(scene->begin_output("a", "b", "c"));
    EXPECT_TRUE(scene->begin_animation("a", "b"));
    EXPECT_TRUE(scene->begin_shader("s", "t"));
    EXPECT_TRUE(scene->begin_shader_id("t", 1));
}

// A typical scene: the group line follows the version's empty line, and the
// statement styles switch with the blocks.
TEST(WriterStatements, StylesFollowTheBlocks) {
    SceneFile scene;
    const int three = 3;
    scene->version(9);
    scene->begin_load("rt");
    scene->parameter("meter_scale", ValueType::int1, &three);  // list style at the top
    scene->end_load();
    scene->begin_group("P", true);
    scene->flags(0x8000);
    scene->parameter("size", ValueType::int1, &three);  // statement style in a group
    scene->begin_object("O", true);
    scene->parameter("size", ValueType::int1, &three);
    scene->begin_geometry("triangles");
    scene->parameter("size", ValueType::int1, &three);  // list style in geometry
    // Ending the geometry has to bring back the style of the object around it, so the next
    // parameter is written as size 3 again, without quotes and comma.
    scene->end_geometry();
    scene->parameter("size", ValueType::int1, &three);  // back to statements
    scene->end_object();
    scene->begin_output("a", "b", "c");
    scene->parameter("size", ValueType::int1, &three);  // list style in output
    scene->end_output();
    scene->parameter("size", ValueType::int1, &three);  // statement style after output
    // With the last block closed, the writer is back in the style it started with, and the final
    // parameter is quoted and ends in a comma.
    scene->end_group();
    scene->parameter("size", ValueType::int1, &three);  // list style again at the top
    EXPECT_EQ(scene.bytes(),
              "version 9\n\n"
              "load \"rt\" {\n\"meter_scale\" 3,\n}\n"
              "\ngroup \"P\" {\nflags 32768\nsize 3\n"
              "object \"O\" {\nsize 3\n"
              "geometry \"triangles\" {\n\"size\" 3,\n}\n"
              "size 3\n}\n"
              "output \"a\" \"b\" \"c\" {\n\"size\" 3,\n}\n"
              "size 3\n}\n"
              "\"size\" 3,\n");
}

// Options, camera and image are accepted only while no other section or object is open. A refused
// call returns false and must not write its header, otherwise the file would hold a block that
// nobody closes.
TEST(WriterStatements, SectionsRefuseWhileAnotherIsOpen) {
    SceneFile scene;
    scene->begin_object("O", true);
    scene.mark();
    EXPECT_FALSE(scene->begin_options());
    EXPECT_FALSE(scene->begin_camera("c"));
    EXPECT_FALSE(scene->begin_camera(nullptr));
    EXPECT_FALSE(scene->begin_image());
    EXPECT_EQ(scene.fresh(), "");
    // The prefix is written before the camera is tried, so the refused call still leaves "#modify
    // " in the file, but no camera header after it.
    EXPECT_FALSE(scene->modify_camera("c"));
    EXPECT_EQ(scene.fresh(), "#modify ");
    scene->end_object();

    // An accepted section refuses the others until any of the three ends.
    EXPECT_TRUE(scene->begin_camera("c"));
    EXPECT_FALSE(scene->begin_options());
    EXPECT_FALSE(scene->begin_image());
    scene.mark();
    scene->end_image();  // ends the section without writing: the open one is a camera
    EXPECT_EQ(scene.fresh(), "");
    // This succeeds only because the end_image above cleared the open section, although that
    // section was a camera. Now the image is the open section, so the next end_image does write
    // its brace.
    EXPECT_TRUE(scene->begin_image());
    scene->end_image();
    EXPECT_EQ(scene.fresh(), "\nimage {\n}\n");
}

// Shows that end_options changes state even when it writes nothing. The object would normally give
// statement style, yet the parameter after the call comes out as "p" 1, in list style.
TEST(WriterStatements, EndOptionsWithoutOptionsStillSetsListStyleAndClearsSection) {
    SceneFile scene;
    const int one = 1;
    scene->begin_group("g", true);
    scene->begin_object("o", true);
    scene.mark();
    scene->end_options();
    EXPECT_EQ(scene.fresh(), "");
    scene->parameter("p", ValueType::int1, &one);
    EXPECT_EQ(scene.fresh(), "\"p\" 1,\n");
    scene.mark();
    // An open object refuses this call in the previous test. Here it is accepted because
    // end_options has reset the section, and inside the options block the parameter is in
    // statement style, p 1.
    EXPECT_TRUE(scene->begin_options());  // section 0 again, inside the object
    scene->parameter("p", ValueType::int1, &one);
    scene->end_options();
    EXPECT_EQ(scene.fresh(), "\noptions {\np 1\n}\n");
}

// Indentation is one blank for each open block. The size line in the group gets one, the lines in
// the nested geometry get two, and a closing brace already stands at the depth of the block around
// it.
TEST(WriterStatements, IndentationWhenSwitchedOn) {
    SceneFile scene;
    const int three = 3;
    // Indentation is off unless this call asks for it; the other tests depend on that default for
    // their unindented text.
    scene->set_options(0);
    scene->begin_group("P", true);
    scene->parameter("size", ValueType::int1, &three);
    scene->begin_geometry("g");
    scene->parameter("n", ValueType::int1, &three);
    // The line feed inside the text matters: the writer has to put the two blanks before b as well
    // as before a.
    scene->raw_text("a\nb\n");
    scene->end_geometry();
    scene->end_group();
    // Every indented chunk starts with the indentation, also one that
    // continues a line; a trailing line feed gets no blanks after it.
    EXPECT_EQ(scene.bytes(),
              "\ngroup \"P\" {\n"
              " size 3\n"
              " geometry \"g\" {\n"
              "  \"n\" 3,\n"
              "  a\n  b\n"
              " }\n"
              "}\n");
}

// More ends than begins pop the bottom of empty stacks; the writer goes on.
TEST(WriterStatements, MoreEndsThanBeginsNeitherCrashNorStop) {
    SceneFile scene;
    scene->end_group();
    scene->end_object();
    scene->end_shader();
    scene->end_shader();
    scene->end_array();
    scene->end_geometry();
    scene->pop_shader_buffer();
    EXPECT_EQ(scene->shader_buffer(), nullptr);
    scene->begin_group("g", true);
    scene->end_group();
    // The first four braces come from the group, the object and the two shaders, the bracket from
    // the array and the next brace from the geometry. The group after them is written normally, so
    // the surplus ends did no lasting harm to the state.
    EXPECT_EQ(scene.bytes(), "}\n}\n}\n}\n ],\n}\n\ngroup \"g\" {\n}\n");
}

// There is no file to compare, so the test relies on the return values and on getting through each
// call with a null stream. The open object still refuses options and the camera, which proves that
// the block state is kept.
TEST(WriterStatements, NullStreamWritesNothingButKeepsState) {
    tavScene_api_file writer(nullptr, true);
    const float triple[3] = {1, 2, 3};
    // The count is in elements of the given type, so the three floats are one float3.
    const ValueArray array = {triple, 1};
    EXPECT_TRUE(writer.begin_group("g", true));
    EXPECT_TRUE(writer.begin_object("o", true));
    EXPECT_FALSE(writer.begin_options());
    EXPECT_FALSE(writer.modify_camera(nullptr));
    EXPECT_TRUE(writer.begin_material("m", true));
    EXPECT_TRUE(writer.begin_shader(nullptr, "tav_diffuse"));
    EXPECT_TRUE(writer.parameter("diffuse", ValueType::float3, triple));
    EXPECT_TRUE(writer.parameter("v", ValueType::float3 | ValueType::array, &array));
    writer.end_shader();
    ShaderBuffer* buffer = writer.shader_buffer();
    ASSERT_NE(buffer, nullptr);
    // The null shader name opened a buffer, but without a stream nothing is collected in it. The
    // buffer itself still exists and can be passed on to shader_inline and parameter_shader.
    EXPECT_EQ(buffer->length, 0);
    writer.shader_inline(0, buffer);
    EXPECT_TRUE(writer.parameter_shader("s", buffer));
    writer.end_material();
    EXPECT_TRUE(writer.begin_array("a"));
    writer.array_element(ValueType::float3, triple);
    writer.end_array();
    writer.raw_text("x");
    writer.icon(nullptr, 0);
    writer.print_raw("%d", 1);
    writer.write_raw("abc", 3);
    writer.end_object();
    writer.end_group();
}

// A chunk is cut at 0xFFFFF characters, and so is its indented copy.
TEST(WriterStatements, LongTextsAreCut) {
    const size_t limit = tavScene_api_file::text_limit;
    const std::string longer(limit + 100, 'a');
    {
        SceneFile scene;
        scene->raw_text(longer.c_str());
        EXPECT_EQ(scene.bytes(), longer.substr(0, limit));
    }
    {
        SceneFile scene;
        scene->set_options(0);
        scene->begin_load("m");
        scene->begin_load("m");
        scene->begin_load("m");  // three blanks of indentation
        scene.mark();
        std::string lines;
        while (lines.size() < limit) lines += "x\n";
        scene->raw_text(lines.c_str());
        const std::string out = scene.fresh();
        // The source is one character over the limit, since the limit 1048575 is odd and the lines
        // have two characters. With three blanks a line the copy would grow to about 2.6 million
        // characters, so it is the cut of the indented copy that gives this size.
        ASSERT_EQ(out.size(), limit);
        EXPECT_EQ(out.substr(0, 9), "   x\n   x");
    }
    {
        SceneFile scene;
        scene->set_options(0);
        scene->begin_load("m");
        scene.mark();
        scene->raw_text(std::string(limit, 'b').c_str());  // exactly the limit, plus one blank
        // The text itself just fits, but the blank in front makes the copy one character too long,
        // so the last b is dropped.
        EXPECT_EQ(scene.fresh(), " " + std::string(limit - 1, 'b'));
    }
    {
        // The plain printer in buffer mode formats into the fixed buffer too.
        SceneFile scene;
        scene->begin_shader(nullptr, "t");
        scene->print_raw("%s", longer.c_str());
        ShaderBuffer* buffer = scene->shader_buffer();
        // The header "t" { with its line feed has 6 characters and stays whole, so the buffer
        // holds 6 + 1048575 = 1048581. The limit applies to a printed chunk, not to the buffer as
        // a whole.
        EXPECT_EQ(buffer->length, static_cast<int>(std::string("\"t\" {\n").size() + limit));
    }
    {
        // The hexadecimal form is raw and so not cut; it is written whole.
        SceneFile scene;
        std::string name(limit, '"');
        scene->attribute(name.c_str(), "v");
        const std::string out = scene.bytes();
        // Each quote becomes the two digits 22, so the size is 10 for the keyword and its blank, 2
        // for xX, 2 * 1048575 for the digits and 5 for the value with its line feed.
        EXPECT_EQ(out.size(), std::string("attribute ").size() + 2 + 2 * limit + std::string(" \"v\"\n").size());
        EXPECT_EQ(out.substr(out.size() - 9), "2222 \"v\"\n");
    }
}

// The stack grows on the push that fills its last slot, so one slot is free after every push. Push
// 32 takes the capacity from 32 to 2 * 32 + 32 = 96, and push 96 takes it to 2 * 96 + 32 = 224.
TEST(GrowableStack, GrowsByDoublingPlus32AndPopsTheBottomWhenEmpty) {
    GrowableStack<int> stack;
    EXPECT_EQ(stack.capacity, 32u);
    EXPECT_EQ(stack.pop(), 0);  // nothing ever pushed: zero
    EXPECT_EQ(stack.count, 0u);
    for (int i = 1; i <= 31; ++i) stack.push(i);
    EXPECT_EQ(stack.capacity, 32u);
    stack.push(32);
    EXPECT_EQ(stack.capacity, 96u);
    for (int i = 33; i <= 96; ++i) stack.push(i);
    EXPECT_EQ(stack.capacity, 224u);
    // Popping in reverse order across both growth steps shows that the elements were carried over
    // to the larger storage.
    for (int i = 96; i >= 1; --i) ASSERT_EQ(stack.pop(), i);
    EXPECT_EQ(stack.pop(), 1);  // the bottom element
    EXPECT_EQ(stack.pop(), 1);
    // The count is unsigned and must stop at zero; wrapping below it would send the next push far
    // outside the storage.
    EXPECT_EQ(stack.count, 0u);
}

// The writer's own operation comes right after the interface's last slot,
// and the interface's table reaches the writer.
TEST(WriterStatements, ModifyCameraFollowsTheLastInterfaceSlot) {
    bool (tavScene_api_file::*modify)(const char*) = &tavScene_api_file::modify_camera;
    void (tavScene_api_file::*last)(const char*) = &tavScene_api_file::error;
    // Without this check a missing entry of -1 could pass the comparison below, because -1 + 1 is
    // 0, which looks like a real slot.
    ASSERT_GE(vtable_entry(last), 0);  // both in the table
    EXPECT_EQ(vtable_entry(modify), vtable_entry(last) + 1);

    SceneFile scene;
    // Calls through the base pointer are dispatched by the interface's own slot order, which is
    // how a caller that knows only tavScene_api reaches the writer.
    tavScene_api* api = &*scene;
    api->version(-1);
    EXPECT_FALSE(api->connect("127.0.0.1", 1, 1));
    EXPECT_EQ(scene.bytes(), "version 8\n\n");
}

}  // namespace
