// Anonymous shader definitions captured in shader buffers.
#include "writer_fixture.h"

#include <cstring>
#include <vector>

namespace {

const float kGrey[3] = {0.8f, 0.8f, 0.8f};

// Uses the stored length, because a buffer may contain zero bytes that would cut off a C string.
std::string text_of(const ShaderBuffer* buffer) { return std::string(buffer->text, buffer->length); }

// The usual path of an anonymous shader: a null name starts a capture, parameters and the closing
// brace go into the buffer, and shader_inline later copies the text into the open material behind
// a keyword.
TEST(WriterShaders, GreyMaterialWithItsAnonymousShader) {
    SceneFile scene;
    EXPECT_EQ(scene->shader_buffer(), nullptr);
    scene->begin_material("M", true);
    scene->begin_shader(nullptr, "tav_diffuse");
    scene->parameter("diffuse", ValueType::float3, kGrey);
    scene->end_shader();
    ShaderBuffer* buffer = scene->shader_buffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(scene.bytes(), "material \"M\" {\n");  // the definition went into the buffer
    EXPECT_EQ(text_of(buffer), "\"tav_diffuse\" {\n\"diffuse\" 0.8 0.8 0.8,\n}");
    EXPECT_STREQ(buffer->tag, "ERROR");
    EXPECT_EQ(buffer->binary, 0);
    // The closing zero is kept behind the text but is not counted in length.
    EXPECT_EQ(buffer->text[buffer->length], '\0');
    scene->shader_inline(0, buffer);
    scene->end_material();
    EXPECT_EQ(scene.bytes(),
              "material \"M\" {\n"
              "surface \"tav_diffuse\" {\n"
              "\"diffuse\" 0.8 0.8 0.8,\n"
              "}\n"
              "}\n");
}

// Writing a buffer out does not use it up: the same one serves four times. The number picks the
// keyword, and an unknown one such as 9 falls back to surface after a comment line saying so.
TEST(WriterShaders, InlineKindsAndReuse) {
    SceneFile scene;
    scene->begin_shader(nullptr, "t");
    scene->end_shader();
    ShaderBuffer* buffer = scene->shader_buffer();
    scene.mark();
    scene->shader_inline(1, buffer);
    scene->shader_inline(2, buffer);
    scene->shader_inline(3, buffer);
    scene->shader_inline(9, buffer);
    EXPECT_EQ(scene.fresh(),
              "shadow \"t\" {\n}\n"
              "volume \"t\" {\n}\n"
              "reflection map \"t\" {\n}\n"
              "// assuming surface shader\nsurface \"t\" {\n}\n");
}

// A finished buffer can be embedded in another capture in two ways: parameter_shader puts an
// exclamation mark before the text, while a parameter of type shader_buffer writes the text alone.
TEST(WriterShaders, BufferAsParameterValueAndAsShaderParameter) {
    SceneFile scene;
    const char* file_name = "a.png";
    scene->begin_shader(nullptr, "tav_texture");
    scene->parameter("file", ValueType::string_ref, &file_name);
    scene->end_shader();
    ShaderBuffer* texture = scene->shader_buffer();
    scene->begin_shader(nullptr, "tav_diffuse");
    scene->parameter_shader("diffuse", texture);
    scene->parameter("bump", ValueType::shader_buffer, &texture);
    scene->end_shader();
    EXPECT_EQ(text_of(scene->shader_buffer()),
              "\"tav_diffuse\" {\n"
              "\"diffuse\" ! \"tav_texture\" {\n\"file\" \"a.png\",\n},\n"
              "\"bump\" \"tav_texture\" {\n\"file\" \"a.png\",\n},\n"
              "}");
    EXPECT_EQ(scene.bytes(), "");

    // A shader buffer value is written with the indentation held at 2.
    scene->set_options(0);
    // The texture was captured without indentation. The two spaces are added to its lines on the
    // way out.
    scene->parameter("bump", ValueType::shader_buffer, &texture);
    EXPECT_EQ(scene.bytes(), "\"bump\"   \"tav_texture\" {\n  \"file\" \"a.png\",\n  },\n");
}

TEST(WriterShaders, NullBufferAsShaderParameterWritesNothing) {
    SceneFile scene;
    // A null buffer counts as success, so a caller need not check for a missing shader first.
    EXPECT_TRUE(scene->parameter_shader("diffuse", nullptr));
    scene->begin_shader(nullptr, "tav_diffuse");
    scene->parameter_shader("diffuse", nullptr);
    scene->end_shader();
    EXPECT_EQ(text_of(scene->shader_buffer()), "\"tav_diffuse\" {\n}");
    EXPECT_EQ(scene.bytes(), "");
}

// A nested anonymous definition leaves its own buffer current; push and pop
// bring the outer one back.
TEST(WriterShaders, NestedDefinitionsAndPushPop) {
    const int one = 1, two = 2;
    {
        SceneFile scene;
        scene->begin_shader(nullptr, "outer");
        ShaderBuffer* outer = scene->shader_buffer();
        scene->begin_shader(nullptr, "inner");
        scene->parameter("a", ValueType::int1, &one);
        scene->end_shader();
        ShaderBuffer* inner = scene->shader_buffer();
        EXPECT_NE(inner, outer);
        // Ending the inner definition did not return to the outer one, so this value lands behind
        // the inner closing brace. The next end_shader closes the inner buffer a second time, and
        // the outer text never gets its brace.
        scene->parameter("b", ValueType::int1, &two);  // still goes into the inner buffer
        scene->end_shader();
        EXPECT_EQ(scene->shader_buffer(), inner);
        EXPECT_EQ(text_of(outer), "\"outer\" {\n");
        EXPECT_EQ(text_of(inner), "\"inner\" {\n\"a\" 1,\n}\"b\" 2,\n}");
        EXPECT_EQ(scene.bytes(), "");
    }
    {
        SceneFile scene;
        scene->begin_shader(nullptr, "outer");
        ShaderBuffer* outer = scene->shader_buffer();
        // Saves the outer buffer before the nested definition replaces it as the current one.
        scene->push_shader_buffer();
        scene->begin_shader(nullptr, "inner");
        scene->parameter("a", ValueType::int1, &one);
        scene->end_shader();
        // Must be fetched before the pop, after which shader_buffer() returns the outer one again.
        ShaderBuffer* inner = scene->shader_buffer();
        scene->pop_shader_buffer();
        EXPECT_EQ(scene->shader_buffer(), outer);
        scene->parameter("b", ValueType::shader_buffer, &inner);
        scene->end_shader();
        EXPECT_EQ(scene->shader_buffer(), outer);
        EXPECT_EQ(text_of(outer), "\"outer\" {\n\"b\" \"inner\" {\n\"a\" 1,\n},\n}");
        EXPECT_EQ(text_of(inner), "\"inner\" {\n\"a\" 1,\n}");
    }
}

// Definitions with a name or number bypass the capture only for their own duration. Their
// end_shader switches back to the anonymous buffer, which therefore holds nothing but its own
// header, the parameter b and the brace.
TEST(WriterShaders, NamedAndNumberedDefinitionsLeaveTheCurrentBufferAndGoToTheStream) {
    SceneFile scene;
    const int one = 1;
    scene->begin_shader(nullptr, "anon");
    ShaderBuffer* anon = scene->shader_buffer();
    scene->begin_shader("S", "named");  // inside the anonymous one: still to the stream
    scene->parameter("a", ValueType::int1, &one);
    scene->end_shader();
    EXPECT_EQ(scene->shader_buffer(), anon);
    scene->begin_shader_id("numbered", 4);
    scene->end_shader();
    scene->parameter("b", ValueType::int1, &one);  // back in buffer mode
    scene->end_shader();
    EXPECT_EQ(scene.bytes(), "#define shader \"S\" \"named\" {\n\"a\" 1,\n}\n#define shader 4 numbered {\n}\n");
    EXPECT_EQ(text_of(anon), "\"anon\" {\n\"b\" 1,\n}");
    EXPECT_EQ(scene->shader_buffer(), anon);
}

TEST(WriterShaders, AnonymousDefinitionRestoresIndentation) {
    SceneFile scene;
    const int one = 1;
    scene->set_options(0);
    // Two nested loads bring the indentation to 2, which the capture must leave as it was.
    scene->begin_load("m");
    scene->begin_load("m");
    scene->begin_shader(nullptr, "t");  // captured from indentation 0
    scene->parameter("a", ValueType::int1, &one);
    scene->end_shader();
    // The loads have already written to the stream, so only the text after this point is compared.
    scene.mark();
    scene->shader_inline(0, scene->shader_buffer());
    // The buffer's lines get the material's indentation when written out.
    EXPECT_EQ(scene.fresh(), "  surface   \"t\" {\n   \"a\" 1,\n  }  \n");
    // The buffer keeps its own depth of one space for the parameter; with the material's two in
    // front, that line comes out with three.
    EXPECT_EQ(text_of(scene->shader_buffer()), "\"t\" {\n \"a\" 1,\n}");
}

// Options, camera and image switch buffer mode off without saving it.
TEST(WriterShaders, OptionsInsideACaptureGoToTheStream) {
    SceneFile scene;
    scene->begin_shader(nullptr, "t");
    EXPECT_TRUE(scene->begin_options());
    scene->end_options();
    EXPECT_EQ(scene.bytes(), "\noptions {\n}\n");
    // Leaving the options does not resume the capture, so this text also goes to the stream.
    scene->raw_text("after");
    EXPECT_EQ(scene.bytes(), "\noptions {\n}\nafter");
}

TEST(WriterShaders, ExplicitLengthsMakeTheBufferBinary) {
    SceneFile scene(true);
    const float triple[3] = {0, 1, 0};
    // The count is in elements of the given type: one float3, although it covers three floats.
    const ValueArray array = {triple, 1};
    // The name is written as the hex digits of its bytes: c, a, f and the two bytes of the
    // accented letter give 63 61 66 c3 a9.
    scene->begin_shader(nullptr, "caf\xC3\xA9");  // hex form: explicit length
    scene->parameter("v", ValueType::float3 | ValueType::array, &array);
    scene->end_shader();
    ShaderBuffer* buffer = scene->shader_buffer();
    EXPECT_EQ(buffer->binary, 1);
    // The array data contains zero bytes, so this text is put together from pieces of known length
    // and compared as a whole.
    const std::string expected = "xX636166c3a9 {\n\"v\" [ " + bytes_of({1, 2, 3, 'c', 3, 0, 0, 0}) +
                                 bytes_of({0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0}) + "] ,\n}";
    EXPECT_EQ(text_of(buffer), expected);
    scene->shader_inline(0, buffer);
    EXPECT_EQ(scene.bytes(), "surface " + expected + "\n");
}

TEST(WriterShaders, ZeroLengthWritesLeaveTheBufferText) {
    SceneFile scene(true);
    const ValueArray empty = {nullptr, 0};
    scene->begin_shader(nullptr, "t");
    scene->write_raw("", 0);
    scene->binary_data("k", nullptr, 0);  // "bX" has an explicit length
    ShaderBuffer* buffer = scene->shader_buffer();
    EXPECT_EQ(text_of(buffer), "\"t\" {\nk bX\n");
    scene->end_shader();
    // A new capture starts with the binary flag at 0, so the two checks below show exactly which
    // write sets it.
    scene->begin_shader(nullptr, "u");
    scene->write_raw(nullptr, 0);
    // With no elements, the float4 array is written as plain text even in a writer with binary
    // arrays, and the flag stays 0. The empty float1 array below still gets its binary header and
    // sets the flag.
    scene->parameter("e", ValueType::float4 | ValueType::array, &empty);
    EXPECT_EQ(scene->shader_buffer()->binary, 0);
    scene->parameter("f", ValueType::float1 | ValueType::array, &empty);
    EXPECT_EQ(scene->shader_buffer()->binary, 1);
    EXPECT_EQ(text_of(scene->shader_buffer()),
              "\"u\" {\n\"e\" [ ] ,\n\"f\" [ " + bytes_of({1, 2, 3, 'f', 0, 0, 0, 0}) + "] ,\n");
}

TEST(WriterShaders, BufferGrowthRule) {
    ShaderBuffer buffer;
    EXPECT_EQ(buffer.capacity, -1);
    EXPECT_EQ(buffer.text, nullptr);
    // A length of 0 means that the text is measured up to its zero byte, here 3, and it does not
    // mark the buffer as binary.
    buffer.append("abc", 0);
    // The new capacity is the added length plus twice the old capacity plus 512. Starting from -1
    // this gives 3 - 2 + 512 = 513.
    EXPECT_EQ(buffer.capacity, 3 + 510);
    EXPECT_EQ(buffer.length, 3);
    EXPECT_EQ(buffer.binary, 0);
    // A block of nothing but zero bytes shows that an explicit length is obeyed instead of
    // stopping at the first zero.
    const std::string block(600, '\0');
    buffer.append(block.data(), 600);  // 3 + 600 + 1 >= 513
    // The same rule from 513: 600 + 1026 + 512 = 2138.
    EXPECT_EQ(buffer.capacity, 600 + 2 * 513 + 512);
    EXPECT_EQ(buffer.length, 603);
    EXPECT_EQ(buffer.binary, 1);
    EXPECT_EQ(std::string(buffer.text, 3), "abc");
    EXPECT_EQ(buffer.text[603], '\0');
    // Appending a buffer's own bytes to itself, also across a growth.
    buffer.append(buffer.text, buffer.length);
    EXPECT_EQ(buffer.length, 1206);
    EXPECT_EQ(std::string(buffer.text + 603, 3), "abc");
    ShaderBuffer empty;
    empty.append("", 0);  // an empty text still gives storage with its zero byte
    ASSERT_NE(empty.text, nullptr);
    EXPECT_EQ(empty.text[0], '\0');
    EXPECT_EQ(empty.capacity, 510);
}

// Every buffer stays valid until the writer goes (the leak check of the
// sanitizer run sees that they are freed then).
TEST(WriterShaders, BuffersLiveUntilTheWriterIsDestroyed) {
    SceneFile scene;
    std::vector<ShaderBuffer*> buffers;
    for (int i = 0; i < 100; ++i) {
        scene->begin_shader(nullptr, ("s" + std::to_string(i)).c_str());
        scene->end_shader();
        buffers.push_back(scene->shader_buffer());
    }
    // Compared only after all hundred definitions exist, so a buffer that was moved, reused or
    // freed by a later one would show.
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(text_of(buffers[i]), "\"s" + std::to_string(i) + "\" {\n}");
    }
    scene.destroy_writer();
}

TEST(WriterShaders, PopWithNothingSavedInsideACaptureLosesOutputSafely) {
    SceneFile scene;
    const int one = 1;
    scene->begin_shader(nullptr, "t");
    scene->pop_shader_buffer();  // yields the null pushed by begin_shader
    scene->pop_shader_buffer();  // empty: the bottom, null again
    EXPECT_EQ(scene->shader_buffer(), nullptr);
    // Buffer mode is still on but there is no current buffer, so this parameter and the closing
    // brace go nowhere, not even to the stream. Writing out the null buffer afterwards adds
    // nothing either.
    scene->parameter("a", ValueType::int1, &one);
    scene->end_shader();
    scene->shader_inline(0, scene->shader_buffer());
    EXPECT_EQ(scene.bytes(), "");
}

}  // namespace
