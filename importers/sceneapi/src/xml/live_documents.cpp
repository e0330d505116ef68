// The TinyXML readers of the live library's documents: the running renderers
// and a renderer's scene tree. Kept apart from the rest of the library, which
// builds without TinyXML.
#include <sceneapi/RepeatLinkFactory.h>

#include <sceneapi/helpers.h>

#include <tinyxml.h>

#include "os/os.h"

#include <cstring>
#include <string>

namespace tav {
namespace {

// TinyXML parses and frees elements recursively; a document nested deeper
// than this is not handed to it at all.
constexpr int max_document_depth = 256;

// An upper bound of the element nesting. Quotes inside tags are followed, so
// an attribute value never closes anything; comments and the like can only
// make the bound higher.
bool shallow_enough(const char* text) {
    int depth = 0;
    const char* tag = nullptr;  // start of the open tag, after its '<'
    char quote = 0;
    for (const char* p = text; *p; ++p) {
        if (!tag) {
            if (*p == '<') tag = p + 1;
            continue;
        }
        if (quote) {
            if (*p == quote) quote = 0;
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
        } else if (*p == '>') {
            if (*tag == '/') {
                if (depth > 0) --depth;
            } else if (*tag != '?' && *tag != '!' && p[-1] != '/' && ++depth > max_document_depth) {
                return false;
            }
            tag = nullptr;
        }
    }
    return true;
}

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
