/*
 * Hands out a scene interface linked to a running renderer, and starts a renderer when no running
 * one fits. get_api calls connect only while no interface is held; connect lists the instances,
 * picks one by its scene tree and links over that instance's own port or a port range read from
 * the installation. Loader, process, port and sleep calls go through a replaceable table of
 * functions. A failed attempt leaves api null and the reason in last_error, so the next get_api
 * starts over.
 */
#include <sceneapi/RepeatLinkFactory.h>

#include <sceneapi/helpers.h>
#include <sceneapi/installations.h>
#include <sceneapi/quorvexlive_loader.h>

#include <algorithm>

namespace tav {
namespace {

const char loopback_name[] = "localhost";
const char loopback_address[] = "127.0.0.1";

}  // namespace

RepeatLinkEnvironment RepeatLinkEnvironment::standard() {
    RepeatLinkEnvironment e;
    e.get_scene_api = tav_get_scene_api;
    e.get_query_api = tav_get_query_api;
    e.release_loader = release_live_loader;
    e.start_renderer = ::start_renderer;
    e.read_live_link_ports = ::read_live_link_ports;
    // A negative pause becomes 0; cast to unsigned, -1 would be a wait of 4294967295 ms.
    e.sleep_ms = [](int32_t ms) { ::sleep_ms(static_cast<uint32_t>(std::max(ms, 0))); };
#if defined(SCENEAPI_HAVE_TINYXML)
    e.read_running_renderers = tav::read_running_renderers;
    e.read_scene_tree = tav::read_scene_tree;
#else
    // The empty list below makes connect start a renderer; this text then goes into the message if
    // that fails or no link comes about.
    e.blind_reason = "This build has no XML reader (built without TinyXML) and finds no running Quorvex.";
    e.read_running_renderers = [](const char*, int32_t, int32_t) { return std::vector<LiveInstance>(); };
    e.read_scene_tree = [](const char*, const std::string&, int) { return SceneTreeFacts(); };
#endif
    return e;
}

RepeatLinkFactory::RepeatLinkFactory() : environment_(RepeatLinkEnvironment::standard()) {}

RepeatLinkFactory::~RepeatLinkFactory() { detach(); }

tavScene_api* RepeatLinkFactory::get_api() {
    last_error.clear();
    if (!api && !connect()) last_error = "Failed to connect. " + last_error;
    return api;
}

void RepeatLinkFactory::attach(tavSceneapi_oo*) {}

void RepeatLinkFactory::detach() { finish(); }

// The disconnect comes before the loader is released because it is still a call into the
// interface. Nulling api makes a second call, such as the destructor's after a detach, do nothing
// and return false.
bool RepeatLinkFactory::finish() {
    if (!api) return false;
    const bool held = api->disconnect();
    environment_.release_loader();
    api = nullptr;
    return held;
}

void RepeatLinkFactory::set_version_range(int32_t min, int32_t max) {
    min_version = min;
    max_version = max;
}

void RepeatLinkFactory::set_scene_name(const std::string& name) { scene_name = name; }

void RepeatLinkFactory::set_accept_any_instance(bool accept) { accept_any_instance = accept; }

void RepeatLinkFactory::set_retry(int32_t count, int32_t interval_ms) {
    retry_count = count;
    poll_interval_ms = interval_ms;
}

void RepeatLinkFactory::set_environment(RepeatLinkEnvironment environment) { environment_ = std::move(environment); }

bool RepeatLinkFactory::connect() {
    api = environment_.get_scene_api(min_version, max_version);
    if (!api) {
        last_error = "Could not get a scene api. Please check your Quorvex installation.\n";
        return false;
    }
    api->id(static_cast<unsigned>(link_id));

    tavQuery_api* query = environment_.get_query_api(min_version, max_version);
    if (!query) {
        last_error = "Could not get a query api. Please check your Quorvex installation.\n";
        api = nullptr;
        return false;
    }

    LiveInstance chosen = choose_instance(query, list_instances(query));
    if (chosen.version_major == 0) {
        if (!environment_.start_renderer(min_version, max_version)) {
            last_error = "Unabled to launch Quorvex. Please check your Quorvex installation.";
            add_blind_reason();
            api = nullptr;
            return false;
        }
        // Counts from 1, so a retry_count of 5 gives at most 4 looks. The pause sits between the
        // look and the test, so a renderer just found gets one more interval before the link.
        // Running out of looks is not yet a failure.
        for (int32_t poll = 1; poll < retry_count; ++poll) {
            chosen = choose_instance(query, list_instances(query));
            environment_.sleep_ms(poll_interval_ms);
            if (chosen.version_major != 0) break;
        }
    }

    bool linked = false;
    if (chosen.livelink_port > 0) {
        linked = api->connect(loopback_name, chosen.livelink_port, 4);
    } else {
        // If only the first port can be read (status -1), last stays -1 and the walk below is
        // empty.
        int32_t first = -1, last = -1;
        if (environment_.read_live_link_ports(5, 20, first, last) >= -1) {
            // Only TCP ports can answer; a range reaching beyond them is not walked there.
            const int64_t from = std::max<int64_t>(first, 1);
            const int64_t to = std::min<int64_t>(last, 65535);
            // A range of 0 to 70000 is walked as 1 to 65535, up to the first port that connects.
            for (int64_t port = from; port <= to && !linked; ++port)
                linked = api->connect(loopback_address, static_cast<int>(port), 1);
        }
    }
    if (linked) return true;
    last_error = "Could not connect on any known port. Please check your Quorvex installation and Duva Dide settings.";
    if (chosen.version_major == 0) add_blind_reason();
    api = nullptr;
    return false;
}

void RepeatLinkFactory::add_blind_reason() {
    if (!environment_.blind_reason.empty()) last_error += " " + environment_.blind_reason;
}

std::vector<LiveInstance> RepeatLinkFactory::list_instances(tavQuery_api* query) {
    const char* document = query->list();
    if (!document) return {};
    return environment_.read_running_renderers(document, min_version, max_version);
}

// Keeps the highest major version of each kind, the first listed winning a tie, and then prefers
// named over any over empty. A version 7 with the named scene thus beats an unrelated version 9.
LiveInstance RepeatLinkFactory::choose_instance(tavQuery_api* query, const std::vector<LiveInstance>& list) {
    LiveInstance named, any, empty;
    for (const LiveInstance& instance : list) {
        if (!query->select(instance.process_id)) continue;
        const char* document = query->scene_tree();
        if (document) {
            const int depth = instance.version_major >= 7 ? 4 : 3;
            const SceneTreeFacts facts = environment_.read_scene_tree(document, scene_name, depth);
            if (facts.empty && instance.version_major > empty.version_major) empty = instance;
            if (accept_any_instance && instance.version_major > any.version_major) any = instance;
            if (!scene_name.empty() && facts.named && instance.version_major > named.version_major) named = instance;
        }
        // Pairs with the successful select, so it must also run when there was no scene tree.
        query->release();
    }
    named_scene_found = named.version_major > 0;
    if (named_scene_found) return named;
    if (any.version_major > 0) return any;
    if (empty.version_major > 0) return empty;
    return LiveInstance();
}

}  // namespace tav
