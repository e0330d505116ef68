// The scene-interface factory whose interface is linked live to a running
// renderer: it picks one through the live library's query interface (one that
// holds the named scene, else any when allowed, else one with an empty
// scene), starts the renderer and polls when none qualifies, and connects.
#pragma once

#include <sceneapi/LightFactory.h>
#include <sceneapi/quorvex_live.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TiXmlElement;

namespace tav {

// One running renderer as the running-renderers document describes it;
// version_major 0 stands for no renderer.
struct LiveInstance {
    int32_t version_major = 0;
    int64_t process_id = 0;
    int32_t livelink_port = 0;  // 0 or less: none announced
};

// What a scene-tree document tells the choice.
struct SceneTreeFacts {
    bool empty = false;  // the top exists and none of its elements has a child element
    bool named = false;  // an element within the depth carries the wanted name
};

// Everything the factory reaches outside itself. The standard one uses the
// process-wide loader, the registry, the renderer start, a real sleep and the
// TinyXML readers below; tests put their own in.
struct RepeatLinkEnvironment {
    std::function<tavScene_api*(int32_t, int32_t)> get_scene_api;
    std::function<tavQuery_api*(int32_t, int32_t)> get_query_api;
    std::function<void()> release_loader;
    std::function<bool(int32_t, int32_t)> start_renderer;
    std::function<int(int32_t, int32_t, int32_t&, int32_t&)> read_live_link_ports;
    std::function<void(int32_t)> sleep_ms;
    std::function<std::vector<LiveInstance>(const char*, int32_t, int32_t)> read_running_renderers;
    std::function<SceneTreeFacts(const char*, const std::string&, int)> read_scene_tree;
    // Why no running renderer can be found, when the readers cannot find any;
    // added to a failure that follows an empty choice.
    std::string blind_reason;

    static RepeatLinkEnvironment standard();
};

class RepeatLinkFactory : public LightFactory {
public:
    RepeatLinkFactory();
    ~RepeatLinkFactory() override;
    RepeatLinkFactory(const RepeatLinkFactory&) = delete;
    RepeatLinkFactory& operator=(const RepeatLinkFactory&) = delete;

    tavScene_api* get_api() override;
    void attach(tavSceneapi_oo* wrapper) override;
    void detach() override;
    // Ends the link as detach does; false when the renderer did not take the
    // whole scene (the link broke, or the renderer stopped answering).
    bool finish();

    void set_version_range(int32_t min, int32_t max);
    void set_scene_name(const std::string& name);
    void set_accept_any_instance(bool accept);
    bool found_named_scene() const { return named_scene_found; }

    // How often and how far apart the choice is made while a started renderer comes up.
    void set_retry(int32_t count, int32_t interval_ms);
    void set_environment(RepeatLinkEnvironment environment);

    bool connect();
    std::vector<LiveInstance> list_instances(tavQuery_api* query);
    LiveInstance choose_instance(tavQuery_api* query, const std::vector<LiveInstance>& list);

    int32_t retry_count = 20;
    int32_t poll_interval_ms = 1000;
    tavScene_api* api = nullptr;  // belongs to the live object
    int32_t min_version = 7;
    int32_t max_version = 20;
    std::string scene_name;
    bool accept_any_instance = false;
    bool named_scene_found = false;
    std::string last_error;
    int32_t link_id = 1;

private:
    void add_blind_reason();

    RepeatLinkEnvironment environment_;
};

// The readers of the live library's two documents (built with TinyXML).
// Malformed, truncated or hostile text reads as no renderers and no facts.
std::vector<LiveInstance> read_running_renderers(const char* document, int32_t min_version, int32_t max_version);
SceneTreeFacts read_scene_tree(const char* document, const std::string& scene_name, int depth);

// The first element carrying the name within depth levels, passing over
// elements whose "modelset" is not "active" and all below them.
const TiXmlElement* find_named_node(const TiXmlElement* element, const std::string& name, int depth);
// The element itself or the first below it with that tag.
const TiXmlElement* find_element(const TiXmlElement* element, const char* tag);

}  // namespace tav
