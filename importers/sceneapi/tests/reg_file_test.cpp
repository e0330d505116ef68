// The registry export reader: what the registry editor writes is read exactly,
// and anything else leaves the value absent rather than wrong.
#include "reg_file.h"

#include "test_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tav::regfile::RegistryFile;
using tav::regfile::Root;
using tav::regfile::Value;

namespace {

// Feeds registry export text to the reader from memory and looks values up by root, key path and
// name. Most inputs are table cases that append value lines to a shared header and section line,
// then ask for the same value, Name under SOFTWARE\Tavrin. Expected strings are given as the
// stored bytes, UTF-16LE with a terminator, so decoding and type are checked together. The
// separate tests cover key lookup, very large and very deep input, and a file cut at each possible
// length.
const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
const std::u32string tavrin = U"SOFTWARE\\Tavrin";

// Passes the length explicitly, so zero bytes inside the text, as in UTF-16 input or the binary
// junk case, do not end it early.
RegistryFile parse(const std::string& bytes) { return RegistryFile::parse(bytes.data(), bytes.size()); }

// Builds the bytes a string value is expected to hold: each unit low byte first, then a two-byte
// zero terminator. u"x" gives 78 00 00 00. The empty string still gives two bytes, which keeps it
// distinct from an absent value.
std::vector<uint8_t> utf16z(const std::u16string& s) {
    std::vector<uint8_t> out;
    for (char16_t c : s) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Puts the byte-order mark FF FE first, then each unit low byte first. Cases that need the text
// without the mark, or a further piece to append, cut the first two bytes off with substr(2).
std::string to_utf16le_file(const std::u16string& text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Expected: the value's bytes, or absent.
struct Case {
    const char* what;
    std::string file;
    // An empty vector can stand for absent because even an empty registry string has its
    // terminator.
    std::vector<uint8_t> expected;  // empty: absent
    uint32_t type = tav::regfile::type_sz;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description; without it
// a failure would dump the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class ReadsValue : public testing::TestWithParam<Case> {};

TEST_P(ReadsValue, NameOfTavrin) {
    const Case& c = GetParam();
    RegistryFile reg = parse(c.file);
    const Value* v = reg.find_value(Root::current_user, tavrin, U"Name");
    // An absent value must come back as a null pointer, and returning here keeps the checks below
    // from dereferencing it.
    if (c.expected.empty()) {
        EXPECT_EQ(v, nullptr) << c.what;
        return;
    }
    // Has to be an ASSERT: the test must stop before the pointer is used.
    ASSERT_NE(v, nullptr) << c.what;
    EXPECT_EQ(v->type, c.type) << c.what;
    EXPECT_EQ(v->data, c.expected) << c.what;
}

// Ends with its own line break so a value line can follow directly. Its SOFTWARE\Tavrin part
// matches tavrin, while the root is passed to the lookup separately.
const std::string key = "[HKEY_CURRENT_USER\\SOFTWARE\\Tavrin]\r\n";
const std::vector<uint8_t> absent;

INSTANTIATE_TEST_SUITE_P(
    RegFile, ReadsValue,
    testing::Values(
        Case{"plain string", header + key + "\"Name\"=\"text\"\r\n", utf16z(u"text")},
        Case{"escapes", header + key + "\"Name\"=\"C:\\\\a \\\"b\\\"\\\\\"\r\n", utf16z(u"C:\\a \"b\"\\")},
        Case{"empty string", header + key + "\"Name\"=\"\"\r\n", utf16z(u"")},
        Case{"LF line ends, no final line end",
             "Windows Registry Editor Version 5.00\n" +
                 std::string("[HKEY_CURRENT_USER\\SOFTWARE\\Tavrin]\n\"Name\"=\"x\""),
             utf16z(u"x")},
        Case{"UTF-8 text", header + key + "\"Name\"=\"Gr\xC3\xBC\xC3\x9F \xE6\x97\xA5 \xF0\x9F\x98\x80\"\r\n",
             utf16z(u"Gr\u00FC\u00DF \u65E5 \U0001F600")},
        Case{"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + header + key + "\"Name\"=\"x\"\r\n", utf16z(u"x")},
        Case{"UTF-16LE with byte-order mark",
             to_utf16le_file(u"Windows Registry Editor Version 5.00\r\n\r\n"
                             u"[HKEY_CURRENT_USER\\SOFTWARE\\Tavrin]\r\n\"Name\"=\"\u00E9\U0001F600\"\r\n"),
             utf16z(u"\u00E9\U0001F600")},
        Case{"names and keys ignore ASCII case", header + "[hkey_current_user\\software\\TAVRIN]\r\n\"NAME\"=\"x\"\r\n",
             utf16z(u"x")},
        Case{"dword", header + key + "\"Name\"=dword:0000845a\r\n", {0x5a, 0x84, 0, 0}, tav::regfile::type_dword},
        // A hand-made copy of the README's sample ends so.
        Case{"dword on the last line without its line end",
             header + key + "\"Name\"=dword:0000845a",
             {0x5a, 0x84, 0, 0},
             tav::regfile::type_dword},
        Case{"hex(2) over continued lines", header + key + "\"Name\"=hex(2):43,00,3a,00,\\\r\n  5c,00,00,00\r\n",
             utf16z(u"C:\\"), 2},
        Case{"the later of two values wins", header + key + "\"Name\"=\"a\"\r\n\"Name\"=\"b\"\r\n", utf16z(u"b")},
        Case{"a section named twice is one key",
             header + key + "\"Name\"=\"a\"\r\n[HKEY_LOCAL_MACHINE\\X]\r\n" + key + "\"Other\"=\"b\"\r\n",
             utf16z(u"a")},
        // Everything below must leave the value absent.
        Case{"no header", key + "\"Name\"=\"x\"\r\n", absent},
        Case{"the old REGEDIT4 header", "REGEDIT4\r\n\r\n" + key + "\"Name\"=\"x\"\r\n", absent},
        Case{"value before any section", header + "\"Name\"=\"x\"\r\n", absent},
        Case{"unknown escape", header + key + "\"Name\"=\"C:\\temp\"\r\n", absent},
        Case{"escape at the end", header + key + "\"Name\"=\"x\\\r\n", absent},
        Case{"truncated string", header + key + "\"Name\"=\"tex", absent},
        Case{"truncated name", header + key + "\"Na", absent},
        Case{"text after the closing quote", header + key + "\"Name\"=\"x\" y\r\n", absent},
        Case{"no equals sign", header + key + "\"Name\" \"x\"\r\n", absent},
        Case{"dword of nine digits", header + key + "\"Name\"=dword:000000001\r\n", absent},
        Case{"dword of seven digits", header + key + "\"Name\"=dword:000845a\r\n", absent},
        Case{"dword cut short on the last line", header + key + "\"Name\"=dword:0000845", absent},
        Case{"hex without its line end", header + key + "\"Name\"=hex:41,42", absent},
        Case{"dword with a non-hex digit", header + key + "\"Name\"=dword:0000845g\r\n", absent},
        Case{"empty dword", header + key + "\"Name\"=dword:\r\n", absent},
        Case{"bad hex byte", header + key + "\"Name\"=hex:4z,00\r\n", absent},
        Case{"hex cut off by a section", header + key + "\"Name\"=hex:41,00,\\\r\n" + key, absent},
        Case{"deleted value", header + key + "\"Name\"=\"x\"\r\n\"Name\"=-\r\n", absent},
        Case{"invalid UTF-8 in the value", header + key + "\"Name\"=\"a\xC3(b\"\r\n", absent},
        Case{"overlong UTF-8", header + key + "\"Name\"=\"\xC0\xAF\"\r\n", absent},
        Case{"UTF-8 surrogate", header + key + "\"Name\"=\"\xED\xA0\x80\"\r\n", absent},
        Case{"lone UTF-16 surrogate",
             to_utf16le_file(u"Windows Registry Editor Version 5.00\r\n"
                             u"[HKEY_CURRENT_USER\\SOFTWARE\\Tavrin]\r\n\"Name\"=\"") +
                 std::string("\x00\xD8", 2) + to_utf16le_file(u"\"\r\n").substr(2),
             absent},
        Case{"UTF-16 without byte-order mark",
             to_utf16le_file(u"Windows Registry Editor Version 5.00\r\n"
                             u"[HKEY_CURRENT_USER\\SOFTWARE\\Tavrin]\r\n\"Name\"=\"x\"\r\n")
                 .substr(2),
             absent},
        Case{"another root", header + "[HKEY_USERS\\SOFTWARE\\Tavrin]\r\n\"Name\"=\"x\"\r\n", absent},
        // A broken section header must not hand its values to the key before it.
        Case{"unclosed section", header + key + "[HKEY_CURRENT_USER\\SOFTWARE\\Other\r\n\"Name\"=\"x\"\r\n", absent},
        Case{"section with an empty component",
             header + key + "[HKEY_CURRENT_USER\\SOFTWARE\\\\Other]\r\n\"Name\"=\"x\"\r\n", absent},
        Case{"section with bad bytes", header + key + "[HKEY_CURRENT_USER\\SOFTWARE\\\xFF]\r\n\"Name\"=\"x\"\r\n",
             absent},
        Case{"deleted section", header + key + "[-HKEY_CURRENT_USER\\SOFTWARE\\Other]\r\n\"Name\"=\"x\"\r\n", absent},
        Case{"unknown root section", header + key + "[HKEY_CLASSES_ROOT\\x]\r\n\"Name\"=\"x\"\r\n", absent},
        Case{"binary junk", header + key + std::string("\x00\x01\x02\"Name\"=\"x\"\r\n", 15), absent}),
    [](const auto& info) { return testreg::case_name(info); });

TEST(RegFile, KeysExistWithTheirParentsAndOneClosingBackslash) {
    RegistryFile reg = parse(header + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\Quorvex 8]\r\n");
    // The file names just the deepest key, so its parents must be found through it. The empty path
    // means the root itself, case is ignored, and one closing backslash is accepted.
    for (auto path : {U"", U"SOFTWARE", U"software\\tavrin", U"SOFTWARE\\Tavrin\\", U"SOFTWARE\\Tavrin\\Quorvex 8"}) {
        EXPECT_TRUE(reg.has_key(Root::local_machine, path));
    }
    // SOFTWARE\Tav is a prefix in characters but not in whole components, so it must not match.
    // The others have a leading, doubled or second closing backslash, or go below the last key.
    for (auto path : {U"SOFTWARE\\Tav", U"\\SOFTWARE", U"SOFTWARE\\\\Tavrin", U"SOFTWARE\\Tavrin\\\\",
                      U"SOFTWARE\\Tavrin\\Quorvex 8\\x"}) {
        EXPECT_FALSE(reg.has_key(Root::local_machine, path));
    }
    // A key under one root must not appear under another.
    EXPECT_FALSE(reg.has_key(Root::current_user, U"SOFTWARE"));
}

TEST(RegFile, HugeValueIsReadWhole) {
    std::string big(1 << 20, 'q');
    RegistryFile reg = parse(header + key + "\"Name\"=\"" + big + "\"\r\n");
    const Value* v = reg.find_value(Root::current_user, tavrin, U"Name");
    ASSERT_NE(v, nullptr);
    // Each of the 1,048,576 letters takes two bytes and the terminator two more, 2,097,154 in
    // total.
    EXPECT_EQ(v->data.size(), 2 * big.size() + 2);
}

TEST(RegFile, AVeryDeepKeyIsReadInLinearTime) {
    // Half a million components: storing every parent would take hours.
    std::string path;
    // Gives a path of 500,001 components, counting the final "end", and about a million
    // characters.
    for (int i = 0; i < 500000; ++i) path += "k\\";
    path += "end";
    RegistryFile reg = parse(header + "[HKEY_CURRENT_USER\\" + path + "]\r\n\"Name\"=\"x\"\r\n");
    // The two shallow lookups differ in the last component alone: k\k\k is a parent of the stored
    // key, while k\k\j matches for two levels and then fails.
    EXPECT_TRUE(reg.has_key(Root::current_user, U"k\\k\\k"));
    EXPECT_FALSE(reg.has_key(Root::current_user, U"k\\k\\j"));
    // Widening char by char is correct because the path is pure ASCII.
    std::u32string full(path.begin(), path.end());
    EXPECT_NE(reg.find_value(Root::current_user, full, U"Name"), nullptr);
    // A parent exists as a key but must not show the values of the key below it.
    EXPECT_EQ(reg.find_value(Root::current_user, U"k\\k", U"Name"), nullptr);
}

TEST(RegFile, EveryCutOfAFileIsSafeAndNeverWrong) {
    // Each prefix of a real file reads either the full value or nothing.
    std::string file = header + key + "\"Name\"=\"abc\"\r\n\"Port\"=dword:0000845a\r\n\"Bytes\"=hex:41,42\r\n";
    // The match starts at the carriage return after the port's digits, so a prefix of this length
    // has all eight digits and no line end.
    const std::size_t port_digits_end = file.find("\r\n\"Bytes"), bytes_line_end = file.size();
    // Runs from the empty input to the complete file, both included.
    for (std::size_t n = 0; n <= file.size(); ++n) {
        RegistryFile reg = parse(file.substr(0, n));
        // Name may be absent at any length, but where it is found it must be complete; the
        // position from which it appears is not fixed here, unlike for the other two values.
        if (const Value* v = reg.find_value(Root::current_user, tavrin, U"Name")) {
            EXPECT_EQ(v->data, utf16z(u"abc")) << n;
        }
        const Value* port = reg.find_value(Root::current_user, tavrin, U"Port");
        // All eight digits make the number whole.
        EXPECT_EQ(port != nullptr, n >= port_digits_end) << n;
        if (port) {
            EXPECT_EQ(port->data, (std::vector<uint8_t>{0x5a, 0x84, 0, 0})) << n;
        }
        // A cut byte list would be a shorter one: only the line end proves it whole.
        const Value* bytes = reg.find_value(Root::current_user, tavrin, U"Bytes");
        // Even the prefix that ends in the carriage return, one byte short of the full file, must
        // leave the value absent.
        EXPECT_EQ(bytes != nullptr, n == bytes_line_end) << n;
        if (bytes) {
            EXPECT_EQ(bytes->data, (std::vector<uint8_t>{0x41, 0x42})) << n;
        }
    }
}

}  // namespace
