// The TinyXML readers of the live library's documents: the running renderers
// and a renderer's scene tree. Kept apart from the rest of the library, which
// builds without TinyXML.
#include <sceneapi/RepeatLinkFactory.h>

#include <sceneapi/helpers.h>

#include <tinyxml.h>

#include "os/os.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>

namespace tav {
namespace {

// TinyXML parses and frees elements recursively; a document nested deeper
// than this is not handed to it at all.
constexpr int max_document_depth = 256;

// The element nesting TinyXML would build, found by reading the text the way
// it does: comments, CDATA, declarations, other "<!"/"<?" markup and quoted
// attribute values end where TinyXML ends them, so nothing inside them counts
// as a tag. Where TinyXML would stop with an error the document is refused
// rather than followed further: a wrong guess there could hide a tag.
class NestingBound {
public:
    explicit NestingBound(const char* text) : p_(text), end_(text + std::strlen(text)) {}

    bool shallow_enough() {
        if (!whole_utf8_sequences()) return false;
        int depth = 0;
        for (;;) {
            skip_white();
            if (p_ == end_) return true;
            if (*p_ != '<') {
                if (depth == 0) return false;  // text outside any element
                p_ = find("<", p_);
                continue;
            }
            if (depth > 0 && starts("</")) {
                --depth;
                if (!skip_past(">", p_ + 2)) return true;
            } else if (starts_nocase("<?xml")) {
                if (!declaration()) return false;
            } else if (starts("<!--")) {
                if (!skip_past("-->", p_ + 4)) return true;
            } else if (starts("<![CDATA[")) {
                if (!skip_past("]]>", p_ + 9)) return true;
            } else if (is_name_start(p_[1])) {
                bool open = false;
                if (!start_tag(open)) return false;
                if (open && ++depth > max_document_depth) return false;
            } else if (!skip_past(">", p_ + 1)) {  // "<!DOCTYPE", "<?pi" and the like
                return true;
            }
        }
    }

private:
    // TinyXML takes a UTF-8 lead byte and the bytes it announces as one
    // character, whatever they are; with every sequence whole, no quote or
    // '<' can hide in one, and reading byte by byte finds the same ends.
    bool whole_utf8_sequences() const {
        for (const char* q = p_; q < end_;) {
            const auto lead = static_cast<unsigned char>(*q++);
            int more = lead >= 0xC2 && lead <= 0xDF   ? 1
                       : lead >= 0xE0 && lead <= 0xEF ? 2
                       : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                      : 0;
            for (; more > 0; --more, ++q) {
                if (q == end_ || (static_cast<unsigned char>(*q) & 0xC0) != 0x80) return false;
            }
        }
        return true;
    }

    static bool is_white(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    static bool is_name_start(char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 127 || std::isalpha(b) || c == '_';
    }
    static bool is_name_char(char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 127 || std::isalnum(b) || c == '_' || c == '-' || c == '.' || c == ':';
    }

    // White space, and the three byte-order-mark-like sequences TinyXML skips with it.
    void skip_white() {
        while (p_ < end_) {
            if (end_ - p_ >= 3 && (starts("\xEF\xBB\xBF") || starts("\xEF\xBF\xBE") || starts("\xEF\xBF\xBF"))) {
                p_ += 3;
            } else if (is_white(*p_)) {
                ++p_;
            } else {
                break;
            }
        }
    }

    bool starts(const char* s) const {
        const std::size_t n = std::strlen(s);
        return static_cast<std::size_t>(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }
    bool starts_nocase(const char* s) const {
        for (const char* q = p_; *s; ++q, ++s) {
            if (q == end_ || std::tolower(static_cast<unsigned char>(*q)) != *s) return false;
        }
        return true;
    }
    const char* find(const char* s, const char* from) const {
        const std::size_t n = std::strlen(s);
        for (const char* q = from; end_ - q >= static_cast<std::ptrdiff_t>(n); ++q) {
            if (std::memcmp(q, s, n) == 0) return q;
        }
        return end_;
    }
    // Moves behind the next s from `from` on; false when the text ends first.
    bool skip_past(const char* s, const char* from) {
        const char* at = find(s, from > end_ ? end_ : from);
        p_ = at == end_ ? end_ : at + std::strlen(s);
        return at != end_;
    }

    // name = value, the value quoted or up to white space, '/' or '>'.
    bool attribute() {
        if (!is_name_start(*p_)) return false;
        while (p_ < end_ && is_name_char(*p_)) ++p_;
        skip_white();
        if (p_ == end_ || *p_ != '=') return false;
        ++p_;
        skip_white();
        if (p_ == end_) return false;
        if (*p_ == '"' || *p_ == '\'') {
            const char quote[2] = {*p_, 0};
            return skip_past(quote, p_ + 1);
        }
        for (; p_ < end_ && !is_white(*p_) && *p_ != '/' && *p_ != '>'; ++p_) {
            if (*p_ == '"' || *p_ == '\'') return false;
        }
        return true;
    }

    // "<?xml": only its version, encoding and standalone values are read as
    // attributes (quotes followed); anything else runs to white space or '>'.
    bool declaration() {
        p_ += 5;
        while (p_ < end_) {
            if (*p_ == '>') {
                ++p_;
                return true;
            }
            skip_white();
            if (starts_nocase("version") || starts_nocase("encoding") || starts_nocase("standalone")) {
                if (!attribute()) return p_ == end_;
            } else {
                while (p_ < end_ && *p_ != '>' && !is_white(*p_)) ++p_;
            }
        }
        return true;
    }

    // From '<' and a name start up to the tag's end: open is false for "<x/>".
    // False when TinyXML would fail on the tag; running out of text is no failure.
    bool start_tag(bool& open) {
        ++p_;
        while (p_ < end_ && is_name_char(*p_)) ++p_;
        for (;;) {
            skip_white();
            if (p_ == end_) return true;
            if (*p_ == '/') {
                if (p_ + 1 == end_ || p_[1] != '>') return p_ + 1 == end_;
                p_ += 2;
                return true;
            }
            if (*p_ == '>') {
                ++p_;
                open = true;
                return true;
            }
            if (!attribute()) return p_ == end_;
        }
    }

    const char* p_;
    const char* const end_;
};

bool shallow_enough(const char* text) { return NestingBound(text).shallow_enough(); }

// TinyXML steps over a UTF-8 sequence by the length its first byte announces,
// also when the text ends inside it; the zero bytes behind the copy keep every
// such step within the buffer.
bool parse(TiXmlDocument& document, const char* text) {
    if (!text || !shallow_enough(text)) return false;
    std::string padded(text);
    padded.append(16, '\0');
    document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return true;
}

// The text of the element's first child node as a base-10 number: leading
// white space and a sign, digits up to the first non-digit, 0 without any,
// the nearest 32-bit limit beyond them.
int32_t number_of(const TiXmlElement* element) {
    if (!element) return 0;
    const TiXmlNode* first = element->FirstChild();
    if (!first || !first->Value()) return 0;
    return wstring_to_int(tav::os::utf8_to_wide(first->Value()));
}

}  // namespace

const TiXmlElement* find_element(const TiXmlElement* element, const char* tag) {
    if (!element) return nullptr;
    if (element->ValueStr() == tag) return element;
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (const TiXmlElement* found = find_element(child, tag)) return found;
    }
    return nullptr;
}

const TiXmlElement* find_named_node(const TiXmlElement* element, const std::string& name, int depth) {
    if (!element || depth <= 0) return nullptr;
    const char* modelset = element->Attribute("modelset");
    if (modelset && std::strcmp(modelset, "active") != 0) return nullptr;
    const char* own = element->Attribute("name");
    if (own && name == own) return element;
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (const TiXmlElement* found = find_named_node(child, name, depth - 1)) return found;
    }
    return nullptr;
}

std::vector<LiveInstance> read_running_renderers(const char* text, int32_t min_version, int32_t max_version) {
    std::vector<LiveInstance> list;
    TiXmlDocument document;
    if (!parse(document, text)) return list;
    const TiXmlElement* root = document.RootElement();
    if (!root) return list;
    for (const TiXmlElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement()) {
        LiveInstance instance;
        instance.version_major = number_of(find_element(child, "version_major"));
        if (instance.version_major < min_version || instance.version_major > max_version) continue;
        instance.process_id = number_of(find_element(child, "process_id"));
        instance.livelink_port = number_of(find_element(child, "livelink_port"));
        list.push_back(instance);
    }
    return list;
}

SceneTreeFacts read_scene_tree(const char* text, const std::string& scene_name, int depth) {
    SceneTreeFacts facts;
    TiXmlDocument document;
    if (!parse(document, text)) return facts;
    const TiXmlElement* root = document.RootElement();
    if (!root) return facts;
    if (const TiXmlElement* top = root->FirstChildElement()) {
        facts.empty = true;
        for (const TiXmlElement* e = top->FirstChildElement(); e; e = e->NextSiblingElement()) {
            if (e->FirstChildElement()) {
                facts.empty = false;
                break;
            }
        }
    }
    facts.named = !scene_name.empty() && find_named_node(root, scene_name, depth) != nullptr;
    return facts;
}

}  // namespace tav
