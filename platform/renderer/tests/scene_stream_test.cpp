/*
 * Checks the reading of scene streams and the tree built from them, in memory and without a
 * renderer process. Streams are put together as byte strings, with binary arrays made by a helper,
 * and go through the parser, which returns either top nodes or an error with its offset. One
 * sample scene serves twice: read whole, and cut at each length. The tree tests hand the top nodes
 * of successive streams to one tree and compare the XML document it gives.
 */
#include "scene_stream.h"
#include "scene_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace quorvex::renderer;

namespace {

// Pointer and length are passed, so zero bytes inside a stream reach the parser.
StreamParse parse(const std::string& bytes) {
    return parse_scene_stream(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Builds a binary array block: three marker bytes, the letter, the count with its lowest byte
// first, then zeros as data. Count and data length are separate so that a test can make them
// disagree. For example, block('c', 6, 24) gives 8 + 24 = 32 bytes with the count stored as 06 00
// 00 00.
std::string block(char letter, uint32_t count, std::size_t data_bytes) {
    std::string b = {'\x01', '\x02', '\x03', letter};
    for (int k = 0; k < 4; ++k) b += static_cast<char>((count >> (8 * k)) & 0xFF);
    b += std::string(data_bytes, '\0');
    return b;
}

// A scene as the writer produces it over the live link: banner, version, the
// load block, a top group with an object, a mesh with binary arrays and a
// material with an anonymous shader.
std::string sample_scene() {
    // The data lengths follow from the letters: 4 bytes for each c and i, 8 for each r, so two r
    // take 16. The comment line holds an opening brace and bracket, which must not count as
    // structure.
    return "#print \"Quorvex SceneApi oo 9.1.0  (built Tue Apr 30 15:11:26 2019)\"\n"
           "version 9\n\n"
           "load \"tavrtopt.so\" {\n\"import_mode\" on,\n\"meter_scale\" 1000,\n}\n"
           "\ngroup \"P\" {\nflags 32768\nattribute \"process identifier\" \"4711\"\n"
           "\ngroup xX636166c3a9 {\ntransform 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
           "object \"body\" {\ngeometry \"triangles\" {\n\"vertices\" [ " +
           block('c', 6, 24) +
           "] ,\n"
           "\"ids\" [ 0,1,2,3,4,5,6,7,8,\n9 ] ,\n"
           "\"v\" [\n" +
           block('i', 3, 12) +
           " ],\n"
           "\"d\" [ " +
           block('r', 2, 16) +
           "] ,\n"
           "}\nmaterial \"M\" {\nsurface \"tav_diffuse\" {\n\"diffuse\" 0.8 0.8 0.8,\n}\n}\n}\n"
           "// a comment { with [ braces\n"
           "icon bX00ff\n"
           "}\n}\n"
           "#define group \"lib\" {\n}\n";
}

}  // namespace

TEST(SceneStream, ReadsAWholeSceneIntoItsBlocks) {
    const StreamParse p = parse(sample_scene());
    ASSERT_TRUE(p.ok) << p.error << " at " << p.offset;
    // The load block, the group P and the defined group; the message and version lines make no
    // node.
    ASSERT_EQ(p.top.size(), 3u);
    EXPECT_EQ(p.top[0].kind, "load");
    EXPECT_EQ(p.top[0].name, "tavrtopt.so");
    EXPECT_EQ(p.top[1].kind, "group");
    EXPECT_EQ(p.top[1].name, "P");
    // The flags, attribute and icon lines of P are not children; only the nested group is.
    ASSERT_EQ(p.top[1].children.size(), 1u);
    const SceneNode& inner = p.top[1].children[0];
    EXPECT_EQ(inner.name, "caf\xc3\xa9");  // the hexadecimal form, decoded
    ASSERT_EQ(inner.children.size(), 1u);
    const SceneNode& object = inner.children[0];
    EXPECT_EQ(object.kind, "object");
    ASSERT_EQ(object.children.size(), 2u);
    EXPECT_EQ(object.children[0].kind, "geometry");
    EXPECT_EQ(object.children[1].kind, "material");
    ASSERT_EQ(object.children[1].children.size(), 1u);
    EXPECT_EQ(object.children[1].children[0].kind, "surface");
    // The node is marked as a definition because #define stands before its group.
    EXPECT_TRUE(p.top[2].definition);
}

TEST(SceneStream, AcceptsWhatTheWriterMayWrite) {
    // Quotes inside a message do not end it; the one before the line end or the end of the stream
    // does.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"a message holding quotes", "#error \"a \"quoted\" word\"\n"},
        {"a message at the very end", "#print \"x\""},
        {"named camera after #modify", "#modify \ncamera \"c\" {\n}\n"},
        {"empty name", "group \"\" {\n}\n"},
        {"shader parameter", "object \"o\" {\n\"diffuse\" ! \"tav_tex\" {\n\"file\" \"a.png\",\n},\n}\n"},
        {"shader by number", "#define shader 1 tav_x {\n}\n"},
        {"reference", "\"s\" ! 3,\n"},
        {"empty binary block", "\"e\" [ " + block('f', 0, 0) + "] ,\n"},
        {"carriage returns and tabs", "group \"g\" {\r\n\tflags 1\r\n}\r\n"},
        {"no final line end", "version 8"},
    };
    for (const auto& c : cases) {
        const StreamParse p = parse(c.bytes);
        EXPECT_TRUE(p.ok) << c.what << ": " << p.error;
    }
}

TEST(SceneStream, RejectsMalformedStreams) {
    std::string deep;
    // Runs up to and including the limit, so it opens one block more than is allowed.
    for (std::size_t k = 0; k <= max_block_depth; ++k) deep += "group \"g\" {\n";
    // Several cases miss a limit narrowly: 15 data bytes where four f need 16, or four c, which do
    // not divide into triples. The count 0xFFFFFFFF of 8-byte elements asks for 34359738360 bytes,
    // a product that would wrap in 32 bits.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"stream ends inside a block", "group \"P\" {\nflags 1\n"},
        {"closing brace without a block", "}\n"},
        {"block without a header", "{\n}\n"},
        {"unterminated string", "group \"P {\n}\n"},
        {"line end in a string", "group \"P\n\" {\n}\n"},
        {"odd hexadecimal text", "group xX616 {\n}\n"},
        {"hexadecimal text with a non-digit", "group xX61zz {\n}\n"},
        {"bad byte text", "icon bX0\n"},
        {"unknown directive", "#include \"x\"\n"},
        {"control byte", std::string("version \x02\n")},
        {"zero byte", std::string("version 8\n\0", 11)},
        {"truncated block head",
         "\"v\" [ \x01\x02\x03"
         "c"},
        {"truncated block data", "\"v\" [ " + block('f', 4, 15)},
        {"count beyond the stream", "\"v\" [ " + block('r', 0xFFFFFFFFu, 8) + "] ,\n"},
        {"partial float triple", "\"v\" [ " + block('c', 4, 16) + "] ,\n"},
        {"unknown block letter", "\"v\" [ " + block('q', 1, 4) + "] ,\n"},
        {"bad marker",
         "\"v\" [ \x01\x02\x04"
         "f\x01\0\0\0\0\0\0\0] ,\n"},
        {"block outside an array", block('f', 1, 4)},
        {"array never closed", "\"v\" [ 1,2,3\n"},
        {"array closed twice", "\"v\" [ 1 ] ] ,\n"},
        {"array inside an array", "\"v\" [ [ 1 ] ] ,\n"},
        {"brace inside an array", "\"v\" [ { ] ,\n"},
        {"message without its quote", "#print x\n"},
        {"message never ended", "#print \"abc\n"},
        {"nesting too deep", deep},
    };
    for (const auto& c : cases) {
        const StreamParse p = parse(c.bytes);
        EXPECT_FALSE(p.ok) << c.what;
        EXPECT_FALSE(p.error.empty()) << c.what;
        // A rejected stream hands out no nodes, not even those read before the error, so no half
        // scene can get into a tree.
        EXPECT_TRUE(p.top.empty()) << c.what;
    }
}

TEST(SceneStream, EveryCutOfAValidSceneIsReadWithoutHarm) {
    const std::string scene = sample_scene();
    // Some cuts are valid streams themselves, such as the empty one at n = 0, so success is
    // allowed.
    for (std::size_t n = 0; n < scene.size(); ++n) {
        const StreamParse p = parse(scene.substr(0, n));
        if (!p.ok) {
            // An offset equal to n points at the end of the cut stream.
            EXPECT_LE(p.offset, n);
        }
    }
}

TEST(SceneTree, TopGroupReplacesTheEarlierOneOfTheSameName) {
    SceneTree tree;
    tree.receive(parse("group \"P\" {\nobject \"old\" {\n}\n}\ngroup \"Q\" {\n}\n").top);
    // The new P takes the place of the old one, before Q. The load block and the defined group D
    // do not show in the document.
    tree.receive(parse("load \"m\" {\n}\ngroup \"P\" {\nobject \"new\" {\n}\n}\n#define group \"D\" {\n}\n").top);
    EXPECT_EQ(tree.document(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quorvex_scene>\n <scene>\n"
              "  <group name=\"P\" modelset=\"active\">\n"
              "   <object name=\"new\" modelset=\"active\"/>\n"
              "  </group>\n"
              "  <group name=\"Q\" modelset=\"active\"/>\n"
              " </scene>\n</quorvex_scene>\n");
}

TEST(SceneTree, NamesAreEscapedForXml) {
    // The line end is written as a character reference, since XML readers turn a bare one in an
    // attribute into a space.
    EXPECT_EQ(xml_escape("a<b>&\"c'\n"), "a&lt;b&gt;&amp;&quot;c&apos;&#xA;");
    // XML has no way to write a zero byte, so it is dropped; the length 3 keeps it in the input.
    EXPECT_EQ(xml_escape(std::string("x\0y", 3)), "xy");
    EXPECT_EQ(xml_escape("caf\xc3\xa9"), "caf\xc3\xa9");
}
