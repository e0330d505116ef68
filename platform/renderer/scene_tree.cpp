/*
 * Keeps the groups and objects received so far and writes them out as an indented XML document.
 * Received blocks are filtered and merged at the top level only; what is nested in them is stored
 * whole and filtered when the document is written.
 */
#include "scene_tree.h"

#include <cstdio>

namespace quorvex::renderer {
namespace {

// Only what a scene holds shows in the document; options, shaders and module
// blocks do not.
bool shown(const SceneNode& node) {
    if (node.definition) return false;
    return node.kind == "group" || node.kind == "object" || node.kind == "light" || node.kind == "camera" ||
           node.kind == "geometry" || node.kind == "material";
}

void write_node(const SceneNode& node, int depth, std::string& out) {
    out.append(static_cast<std::size_t>(depth), ' ');
    // The kind goes out unescaped because only the fixed words accepted by shown() or receive()
    // get here.
    out += '<' + node.kind;
    if (!node.name.empty()) out += " name=\"" + xml_escape(node.name) + '"';
    out += " modelset=\"active\"";
    bool any = false;
    for (const SceneNode& child : node.children) {
        // A hidden child takes its whole subtree with it, even if that holds objects.
        if (!shown(child)) continue;
        // The start tag stays open until the first shown child, so a node with only hidden
        // children ends in "/>".
        if (!any) out += ">\n";
        any = true;
        write_node(child, depth + 1, out);
    }
    if (any) {
        out.append(static_cast<std::size_t>(depth), ' ');
        out += "</" + node.kind + ">\n";
    } else {
        out += "/>\n";
    }
}

}  // namespace

void SceneTree::receive(std::vector<SceneNode> top) {
    for (SceneNode& node : top) {
        if (node.definition || (node.kind != "group" && node.kind != "object")) continue;
        bool replaced = false;
        if (node.kind == "group") {
            for (SceneNode& old : top_) {
                if (old.kind == "group" && old.name == node.name) {
                    // The new group takes the old one's place: A, B followed by a new A stays in
                    // the order A, B. Objects are not matched by name and are appended.
                    old = std::move(node);
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) top_.push_back(std::move(node));
    }
}

std::string SceneTree::document() const {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quorvex_scene>\n <scene>\n";
    // Depth is the indent in spaces; 2 puts these elements one step inside the scene element.
    for (const SceneNode& node : top_) write_node(node, 2, out);
    out += " </scene>\n</quorvex_scene>\n";
    return out;
}

std::string xml_escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // As unsigned char, UTF-8 bytes from 0x80 up pass through unchanged instead of comparing as
    // negative.
    for (unsigned char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                if (c == 0) {
                    // no XML form; a name never holds it on purpose
                } else if (c < 0x20) {
                    // The longest reference, "&#x1F;", takes seven bytes with its terminator. A
                    // newline becomes "&#xA;", which an XML parser does not turn into a space in
                    // an attribute.
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "&#x%X;", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

}  // namespace quorvex::renderer
