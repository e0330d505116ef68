// The renderer's scene: the top-level blocks of every stream received, where
// a group replaces an earlier top-level group of the same name.
#pragma once

#include "scene_stream.h"

#include <string>
#include <vector>

namespace quorvex::renderer {

class SceneTree {
public:
    // Takes the instance groups and objects of one received stream.
    void receive(std::vector<SceneNode> top);

    // The scene-tree document: the root element, whose first child holds the
    // top-level elements; each element carries "name" and "modelset".
    std::string document() const;

    const std::vector<SceneNode>& top() const { return top_; }

private:
    std::vector<SceneNode> top_;
};

// Text made safe for an XML attribute value or element text.
std::string xml_escape(const std::string& text);

}  // namespace quorvex::renderer
