/*
 * Parses an exported registry text into one map of keys per root and answers lookups from these
 * maps. The bytes are decoded to code points and split into lines; section lines then set a
 * current root and key, and value lines add to or erase from that key. Undecodable bytes travel
 * along as bad_char, so the damage stays within the line or value that holds them. Paths and value
 * names are folded to upper case both when stored and when looked up, and the two sides must go on
 * using the same folding to meet.
 */
#include "reg_file.h"

namespace tav::regfile {

namespace {

// Stands for bytes that do not decode; a line holding it is left out whole.
constexpr char32_t bad_char = 0xFFFFFFFF;

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::u32string decode_utf8(const uint8_t* p, std::size_t n) {
    std::u32string out;
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra;
        char32_t c, min;
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
            // The smallest code point that needs this many bytes. It rejects overlong forms: C0 AF
            // would decode to 0x2F, which is below 0x80.
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
            min = 0x10000;
        } else {
            out.push_back(bad_char);
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k <= static_cast<std::size_t>(extra); ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) break;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (k <= static_cast<std::size_t>(extra) || c < min || c > 0x10FFFF || is_surrogate(c)) {
            out.push_back(bad_char);
            // k stops at the first byte that is not a continuation, and that byte is read again on
            // its own. In E2 82 0A the first two bytes become one bad_char and the line feed still
            // ends its line.
            i += k;
            continue;
        }
        out.push_back(c);
        i += k;
    }
    return out;
}

std::u32string decode_utf16le(const uint8_t* p, std::size_t n) {
    std::u32string out;
    out.reserve(n / 2);
    std::size_t i = 0;
    auto unit = [&](std::size_t at) { return static_cast<char32_t>(p[at] | (p[at + 1] << 8)); };
    while (i + 1 < n) {
        char32_t c = unit(i);
        i += 2;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // If no low surrogate follows, just the high one is dropped; the unit after it is read
            // again as a character of its own.
            char32_t low = i + 1 < n ? unit(i) : 0;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                out.push_back(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
            } else {
                out.push_back(bad_char);
            }
        } else if (is_surrogate(c)) {
            out.push_back(bad_char);
        } else {
            out.push_back(c);
        }
    }
    if (i < n) out.push_back(bad_char);  // an odd byte at the end
    return out;
}

// Folds ASCII letters alone; an accented letter matches only its own case.
char32_t fold(char32_t c) { return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c; }

std::u32string folded(const std::u32string& s) {
    std::u32string out(s);
    for (auto& c : out) c = fold(c);
    return out;
}

bool is_blank(char32_t c) { return c == U' ' || c == U'\t'; }

std::u32string trim(const std::u32string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

int hex_digit(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    c = fold(c);
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
    return -1;
}

// The value of a run of hexadecimal digits; false at any other character.
bool hex_number(const std::u32string& digits, uint32_t& value) {
    value = 0;
    for (char32_t c : digits) {
        int d = hex_digit(c);
        if (d < 0) return false;
        // More than eight digits would wrap around. Callers prevent that: a DWORD has exactly
        // eight digits and a hex type between one and eight, which also rules out the empty run
        // that would read as 0.
        value = value * 16 + static_cast<uint32_t>(d);
    }
    return true;
}

void put_utf16le(std::vector<uint8_t>& out, char32_t c) {
    auto put = [&](uint32_t u) {
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    };
    if (c >= 0x10000) {
        // The reverse of the pairing in decode_utf16le: 0x1F600 leaves 0xF600, which splits into
        // D83D and DE00 and is stored as 3D D8 00 DE.
        c -= 0x10000;
        put(0xD800 + (c >> 10));
        put(0xDC00 + (c & 0x3FF));
    } else {
        put(c);
    }
}

// A quoted text starting at s[i] == '"' with the two escapes the editor
// writes (\\ and \"); i ends after the closing quote. Any other escape, or a
// missing closing quote, makes the text unreadable.
bool quoted(const std::u32string& s, std::size_t& i, std::u32string& out) {
    if (i >= s.size() || s[i] != U'"') return false;
    ++i;
    out.clear();
    while (i < s.size()) {
        char32_t c = s[i++];
        if (c == U'"') return true;
        if (c == U'\\') {
            if (i >= s.size() || (s[i] != U'\\' && s[i] != U'"')) return false;
            c = s[i++];
        }
        out.push_back(c);
    }
    return false;
}

// "aa,bb,..." of the hex forms; empty is an empty value.
bool hex_bytes(const std::u32string& s, std::vector<uint8_t>& out) {
    std::u32string t = trim(s);
    out.clear();
    if (t.empty()) return true;
    std::size_t i = 0;
    for (;;) {
        while (i < t.size() && is_blank(t[i])) ++i;
        int hi = i < t.size() ? hex_digit(t[i]) : -1;
        if (hi < 0) return false;
        ++i;
        int lo = i < t.size() ? hex_digit(t[i]) : -1;
        int byte = hi;
        // A single digit counts as a whole byte, so "1,a" gives 01 0A. A closing comma fails on
        // the next round, where no digit follows.
        if (lo >= 0) {
            byte = hi * 16 + lo;
            ++i;
        }
        out.push_back(static_cast<uint8_t>(byte));
        while (i < t.size() && is_blank(t[i])) ++i;
        if (i == t.size()) return true;
        if (t[i] != U',') return false;
        ++i;
    }
}

// Splits a key path into folded components; one closing backslash allowed,
// no empty component otherwise.
bool canonical(const std::u32string& path, std::u32string& out) {
    out.clear();
    if (path.empty()) return true;
    std::u32string p = path;
    if (p.back() == U'\\') p.pop_back();
    if (p.empty() || p.front() == U'\\') return false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == U'\\' && (i + 1 == p.size() || p[i + 1] == U'\\')) return false;
    }
    out = folded(p);
    return true;
}

std::vector<std::u32string> split_lines(const std::u32string& text) {
    std::vector<std::u32string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(U'\n', start);
        std::u32string line = text.substr(start, end == std::u32string::npos ? end : end - start);
        if (!line.empty() && line.back() == U'\r') line.pop_back();
        // Text that ends in a line feed yields one more, empty line. parse relies on it: a line
        // that is last in the list had no line end of its own.
        lines.push_back(std::move(line));
        if (end == std::u32string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

// Just sub is checked and folded. base is used as it stands, so it must already be in canonical
// form, such as an earlier result of join. When sub is refused, joined keeps its old value.
bool RegistryFile::join(const std::u32string& base, const std::u32string& sub, std::u32string& joined) {
    std::u32string rel;
    if (!canonical(sub, rel)) return false;
    if (base.empty())
        joined = rel;
    else if (rel.empty())
        joined = base;
    else
        joined = base + U'\\' + rel;
    return true;
}

// Indexing creates the key with no values, or leaves an existing one alone, so a section listed
// twice adds to the same key.
void RegistryFile::add_key(Root root, const std::u32string& path) { keys_[static_cast<int>(root)][path]; }

// The parents of a listed key exist too. They are found as prefixes rather
// than stored, which would cost the square of a long path's length.
bool RegistryFile::has_key(Root root, const std::u32string& path) const {
    std::u32string c;
    if (!canonical(path, c)) return false;
    if (c.empty()) return true;  // a root always exists
    const auto& keys = keys_[static_cast<int>(root)];
    if (keys.count(c)) return true;
    // The backslash keeps SOFTWARE\APP from being found through SOFTWARE\APPLE. Keys with this
    // prefix sort next to each other, so looking at the first one not below it is enough.
    std::u32string prefix = c + U'\\';
    auto next = keys.lower_bound(prefix);
    return next != keys.end() && next->first.compare(0, prefix.size(), prefix) == 0;
}

const Value* RegistryFile::find_value(Root root, const std::u32string& path, const std::u32string& name) const {
    std::u32string c;
    if (!canonical(path, c)) return nullptr;
    const auto& keys = keys_[static_cast<int>(root)];
    auto key = keys.find(c);
    // A parent that exists just as a prefix of a listed key has no entry here and so no values,
    // although has_key reports it.
    if (key == keys.end()) return nullptr;
    auto value = key->second.find(folded(name));
    // The pointer leads into this registry's own map and is valid as long as the registry and that
    // entry are.
    return value == key->second.end() ? nullptr : &value->second;
}

RegistryFile RegistryFile::parse(const void* bytes, std::size_t size) {
    RegistryFile reg;
    const auto* p = static_cast<const uint8_t*>(bytes);
    std::u32string text;
    if (size >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        text = decode_utf16le(p + 2, size - 2);
    } else if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        text = decode_utf8(p + 3, size - 3);
    } else {
        text = decode_utf8(p, size);
    }
    std::vector<std::u32string> lines = split_lines(text);

    std::size_t n = 0;
    while (n < lines.size() && trim(lines[n]).empty()) ++n;
    // The header must match exactly, letter case included, apart from blanks around it; any other
    // first line gives an empty registry.
    if (n == lines.size() || trim(lines[n]) != U"Windows Registry Editor Version 5.00") return reg;

    bool in_key = false;
    Root root = Root::current_user;
    std::u32string key;
    for (++n; n < lines.size(); ++n) {
        std::u32string line = trim(lines[n]);
        if (line.empty() || line[0] == U';') continue;
        bool broken = line.find(bad_char) != std::u32string::npos;

        if (line[0] == U'[') {
            // Whatever follows a section that cannot be read belongs to no key.
            in_key = false;
            // Brackets with nothing between them and deletion sections, which start with "[-",
            // select no key, so the value lines after them are skipped.
            if (broken || line.back() != U']' || line.size() < 3 || line[1] == U'-') continue;
            std::u32string inner = line.substr(1, line.size() - 2);
            std::size_t sep = inner.find(U'\\');
            std::u32string root_name = folded(inner.substr(0, sep));
            std::u32string rest = sep == std::u32string::npos ? U"" : inner.substr(sep + 1);
            if (root_name == U"HKEY_CURRENT_USER")
                root = Root::current_user;
            else if (root_name == U"HKEY_LOCAL_MACHINE")
                root = Root::local_machine;
            else
                continue;
            // A bare root such as [HKEY_CURRENT_USER] is a valid section, but a root followed by a
            // backslash and nothing else is not. The next line likewise refuses the closing
            // backslash that lookups allow.
            if (sep != std::u32string::npos && rest.empty()) continue;
            if (!canonical(rest, key) || (!rest.empty() && rest.back() == U'\\')) continue;
            reg.add_key(root, key);
            in_key = true;
            continue;
        }
        if (!in_key || broken) continue;

        std::size_t i = 0;
        std::u32string name;
        // The @ sign stands for the key's default value, which is stored under the empty name.
        if (line[0] == U'@') {
            i = 1;
        } else if (!quoted(line, i, name)) {
            continue;
        }
        if (i >= line.size() || line[i] != U'=') continue;
        std::u32string data = line.substr(i + 1);
        // Hex data goes on over lines that end in a backslash; a section line
        // is never taken as such a continuation.
        if (data.compare(0, 3, U"hex") == 0) {
            // Each round drops the backslash and appends the next line, so "hex:01,\" followed by
            // "02" reads as "hex:01,02". Advancing n keeps the outer loop from reading the joined
            // lines again.
            while (!data.empty() && data.back() == U'\\' && n + 1 < lines.size()) {
                std::u32string next = trim(lines[n + 1]);
                if (!next.empty() && next[0] == U'[') break;
                data.pop_back();
                data += next;
                ++n;
            }
            // The earlier check saw the first line alone; the lines joined since then may hold
            // bad_char too.
            if (data.find(bad_char) != std::u32string::npos) continue;
        }
        // A byte list on a last line without its line end may have been cut
        // short, and would then read as another value. A DWORD cannot: it has
        // exactly eight digits or is not read at all.
        bool unterminated = n + 1 == lines.size();
        if (unterminated && data.compare(0, 3, U"hex") == 0) continue;
        auto& values = reg.keys_[static_cast<int>(root)][key];
        std::u32string folded_name = folded(name);

        Value value;
        if (!data.empty() && data[0] == U'"') {
            std::size_t j = 0;
            std::u32string s;
            // Anything after the closing quote spoils the whole value.
            if (!quoted(data, j, s) || j != data.size()) continue;
            value.type = type_sz;
            for (char32_t c : s) put_utf16le(value.data, c);
            put_utf16le(value.data, 0);
        } else if (data.compare(0, 6, U"dword:") == 0) {
            std::u32string digits = data.substr(6);
            if (digits.size() != 8) continue;  // the editor always writes eight
            uint32_t v = 0;
            if (!hex_number(digits, v)) continue;
            value.type = type_dword;
            // Lowest byte first: dword:00000102 is stored as 02 01 00 00.
            for (int b = 0; b < 4; ++b) value.data.push_back(static_cast<uint8_t>(v >> (8 * b)));
        } else if (data.compare(0, 4, U"hex:") == 0) {
            if (!hex_bytes(data.substr(4), value.data)) continue;
            value.type = type_binary;
        } else if (data.compare(0, 4, U"hex(") == 0) {
            std::size_t close = data.find(U"):", 4);
            // The type's digits start at index 4, so "hex(7):" has its bracket at 5. A bracket at
            // 4 means no digits, and one beyond 12 means more than eight.
            if (close == std::u32string::npos || close == 4 || close > 12) continue;
            uint32_t type = 0;
            if (!hex_number(data.substr(4, close - 4), type) || !hex_bytes(data.substr(close + 2), value.data)) {
                continue;
            }
            value.type = type;
        } else if (data == U"-") {
            // A minus sign removes a value of this name read earlier in the file; if there is
            // none, nothing happens.
            values.erase(folded_name);
            continue;
        } else {
            continue;
        }
        // The last readable entry for a name wins. A later one that cannot be read has left the
        // loop before this point, so the earlier value stays.
        values[folded_name] = std::move(value);
    }
    return reg;
}

}  // namespace tav::regfile
