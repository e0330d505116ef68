// The renderer's live library: a live object whose scene interface streams
// the statements, in the bytes a scene file holds, to a renderer on loopback,
// and whose query interface lists the running renderers and their scenes.
#include "announce.h"
#include "installation.h"
#include "loopback.h"
#include "net.h"
#include "scene_tree.h"

#include <sceneapi/quorvex_live.h>
#include <sceneapi/tavScene_api_file.h>

#include "os/os.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#endif

using namespace quorvex::renderer;

namespace {

constexpr std::size_t max_answer_bytes = std::size_t(64) << 20;
// A renderer that did not answer a query is not asked again for this long:
// it costs one poll of a search, not every poll.
constexpr int64_t silent_renderer_ms = 30000;

// The waits of the link, each overridable in the environment (tests shorten them).
int wait_ms(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return *end == '\0' && v >= 0 && v <= 600000 ? static_cast<int>(v) : fallback;
}
// Connect and greeting of a scene link.
int hello_wait_ms() { return wait_ms("QUORVEX_LIVE_HELLO_MS", 1000); }
// A whole scene-tree query, from the connect to the last byte of the answer.
int query_wait_ms() { return wait_ms("QUORVEX_LIVE_QUERY_MS", 1000); }
// The longest a renderer may accept no byte of the scene, or take to confirm its end.
int send_wait_ms() { return wait_ms("QUORVEX_LIVE_SEND_MS", 10000); }

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The link carries no other host: names and addresses of the loopback only.
bool loopback_host(const char* host) {
    return host && (std::strcmp(host, "localhost") == 0 || std::strcmp(host, "127.0.0.1") == 0);
}

// The socket calls of the link, all on a non-blocking socket with waits.

// Whether the socket became ready for reading (else writing) before the deadline.
bool wait_ready(net::Socket s, bool read, int64_t deadline) {
    for (;;) {
        const int64_t left = std::max<int64_t>(deadline - now_ms(), 0);
        std::vector<net::Wait> w{{s, read, !read}};
        const int ready = net::wait(w, static_cast<int>(left));
        if (ready == 0 && left > 0) continue;  // a signal ended the wait early
        return ready == 1;
    }
}

// All the bytes, or false when the peer is gone or accepted no byte for idle_ms.
bool send_all(net::Socket s, const char* bytes, std::size_t size, int idle_ms) {
    std::size_t done = 0;
    while (done < size) {
        std::size_t n = 0;
        const net::Io io = net::send_some(s, bytes + done, size - done, n);
        if (io == net::Io::done) {
            done += n;
        } else if (io == net::Io::would_block) {
            if (!wait_ready(s, false, now_ms() + idle_ms)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads until the peer closes. Each wait ends at the deadline, or idle_ms after
// the last byte when idle_ms is not negative.
bool read_to_end(net::Socket s, std::string& out, int64_t deadline, int idle_ms, std::size_t limit) {
    char buffer[16384];
    for (;;) {
        if (!wait_ready(s, true, idle_ms >= 0 ? now_ms() + idle_ms : deadline)) return false;
        std::size_t n = 0;
        const net::Io io = net::receive_some(s, buffer, sizeof buffer, n);
        if (io == net::Io::would_block) continue;
        if (io == net::Io::failed) return false;
        if (io == net::Io::closed) return true;
        if (out.size() + n > limit) return false;
        out.append(buffer, n);
    }
}

// A greeted link to the renderer on that loopback port, or no_socket when
// nothing answers there as a renderer by the deadline.
net::Socket open_link(int port, int64_t deadline) {
    if (port <= 0 || port > 65535) return net::no_socket;
    const net::Socket s = net::open_stream();
    if (s == net::no_socket) return net::no_socket;
    const int started = net::connect_loopback(s, port);
    bool ok = started == 1 || (started == 0 && wait_ready(s, false, deadline) && net::connected(s));
    const int64_t left = std::max<int64_t>(deadline - now_ms(), 0);
    ok = ok && send_all(s, live_hello, sizeof live_hello - 1, static_cast<int>(left));
    // Exactly the answer's bytes, no more: what follows belongs to the caller.
    constexpr std::size_t answer_size = sizeof renderer_hello - 1;
    char answer[answer_size];
    std::size_t got = 0;
    while (ok && got < answer_size) {
        if (!wait_ready(s, true, deadline)) {
            ok = false;
            break;
        }
        std::size_t n = 0;
        const net::Io io = net::receive_some(s, answer + got, answer_size - got, n);
        if (io == net::Io::would_block) continue;
        if (io != net::Io::done)
            ok = false;
        else
            got += n;
    }
    if (ok && std::memcmp(answer, renderer_hello, answer_size) == 0) return s;
    net::close(s);
    return net::no_socket;
}

// The socket behind the writer's stream. A peer that is gone never raises
// SIGPIPE, and one that takes no byte for the send wait is dropped; from then
// on writes are dropped and the link counts as broken.
struct Sink {
    net::Socket socket = net::no_socket;
    std::size_t sent = 0;  // bytes of the scene the link took

    void write(const char* bytes, std::size_t size) {
        if (socket == net::no_socket) return;
        if (send_all(socket, bytes, size, send_wait_ms())) {
            sent += size;
        } else {
            net::close(socket);
            socket = net::no_socket;
        }
    }
};

#ifndef _WIN32
// The writer's stream writes through to the socket as its buffer fills.
struct SinkStream {
    Sink sink;
    FILE* stream;

    SinkStream() {
        cookie_io_functions_t functions{};
        functions.write = [](void* cookie, const char* bytes, size_t size) -> ssize_t {
            static_cast<Sink*>(cookie)->write(bytes, size);
            return static_cast<ssize_t>(size);
        };
        functions.close = [](void*) { return 0; };
        stream = ::fopencookie(&sink, "w", functions);
        if (stream) std::setvbuf(stream, nullptr, _IOFBF, 65536);
    }
    ~SinkStream() {
        if (stream) std::fclose(stream);
        net::close(sink.socket);
    }

    void begin() { std::fflush(stream); }  // nothing written before the link reaches the renderer
    void end() { std::fflush(stream); }
};
#else
// Windows' C runtime has no streams of the caller's own: the writer's stream
// is a temporary file that holds one link's bytes, sent when the link ends.
// The renderer takes a scene only once its stream has ended, so it sees the
// same as through a stream that writes through.
struct SinkStream {
    Sink sink;
    FILE* stream = nullptr;

    SinkStream() {
        const std::wstring folder = tav::os::temp_folder();
        const std::wstring path = folder.empty() ? std::wstring() : tav::os::create_temp_file(folder, L"qlv");
        // D: the file goes when it is closed, also when the process ends.
        if (!path.empty()) stream = tav::os::open_file(path, L"w+bD");
        if (!stream && !path.empty()) tav::os::delete_file(path);
    }
    ~SinkStream() {
        if (stream) std::fclose(stream);
        net::close(sink.socket);
    }

    void begin() { empty(); }
    void end() {
        std::fflush(stream);
        std::rewind(stream);
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) sink.write(buffer, n);
        empty();
    }

private:
    void empty() {
        std::fflush(stream);
        _chsize_s(_fileno(stream), 0);
        std::rewind(stream);
    }
};
#endif

// The scene-file writer on the socket: whatever reaches a scene file reaches
// the renderer, byte for byte.
class LiveScene final : private SinkStream, public tavScene_api_file {
public:
    LiveScene() : tavScene_api_file(SinkStream::stream, true) {}
    ~LiveScene() override { disconnect(); }

    bool connect(const char* host, int port, int mode) override {
        (void)mode;
        disconnect();
        if (!loopback_host(host) || !stream) return false;
        begin();
        sink.socket = open_link(port, now_ms() + hello_wait_ms());
        sink.sent = 0;
        linked_ = sink.socket != net::no_socket;
        return linked_;
    }

    // Waits for the renderer to confirm what it received and close: by then
    // it holds the scene. False when the link broke on the way or the renderer
    // did not confirm every byte in time: it did not get the whole scene.
    bool disconnect() override {
        if (!linked_) return false;
        linked_ = false;
        end();
        if (sink.socket == net::no_socket) return false;  // the peer went away, or stopped reading
        net::shutdown_sending(sink.socket);
        std::string answer;
        const bool closed = read_to_end(sink.socket, answer, 0, send_wait_ms(), 64);
        net::close(sink.socket);
        sink.socket = net::no_socket;
        return closed && answer == scene_received + std::to_string(sink.sent) + "\n";
    }

    // The link id is the live link's own; it is not a statement of the scene.
    void id(unsigned n) override { link_id_ = n; }

private:
    unsigned link_id_ = 0;
    bool linked_ = false;
};

class LiveQuery final : public tavQuery_api {
public:
    const char* list() override {
        refresh();
        list_text_ = "<?xml version=\"1.0\"?>\n<running_renderers>\n";
        for (const Announcement& a : renderers_) {
            list_text_ += " <renderer>\n  <version_major>" + std::to_string(a.version_major) +
                          "</version_major>\n  <process_id>" + std::to_string(a.process_id) +
                          "</process_id>\n  <livelink_port>" + std::to_string(a.livelink_port) +
                          "</livelink_port>\n </renderer>\n";
        }
        list_text_ += "</running_renderers>\n";
        return list_text_.c_str();
    }

    bool select(int64_t process_id) override {
        refresh();
        for (const Announcement& a : renderers_) {
            if (a.process_id == process_id) {
                selected_ = a;
                return true;
            }
        }
        return false;
    }

    void reserved_2() override {}
    void release() override { selected_ = Announcement(); }
    void reserved_4() override {}
    void reserved_5() override {}

    const char* scene_tree() override {
        if (selected_.process_id == 0) return nullptr;
        const auto silent = silent_.find(selected_.process_id);
        if (silent != silent_.end() && silent->second.port == selected_.livelink_port &&
            now_ms() - silent->second.since_ms < silent_renderer_ms)
            return nullptr;
        const int64_t deadline = now_ms() + query_wait_ms();
        const net::Socket s = open_link(selected_.livelink_port, deadline);
        std::string answer;
        const bool read = s != net::no_socket &&
                          send_all(s, scene_tree_request, sizeof scene_tree_request - 1,
                                   static_cast<int>(std::max<int64_t>(deadline - now_ms(), 0))) &&
                          read_to_end(s, answer, deadline, -1, max_answer_bytes);
        net::close(s);
        if (!read || answer.empty()) {
            silent_[selected_.process_id] = Silent{selected_.livelink_port, now_ms()};
            return nullptr;
        }
        silent_.erase(selected_.process_id);
        tree_text_ = std::move(answer);
        return tree_text_.c_str();
    }

private:
    void refresh() {
        Installation installation;
        std::string why;
        renderers_.clear();
        if (read_installation(installation, false, why))
            renderers_ = running_renderers(announcement_folder(installation.resource_folder));
    }

    struct Silent {
        int port;
        int64_t since_ms;
    };

    std::vector<Announcement> renderers_;
    Announcement selected_;
    std::map<int64_t, Silent> silent_;  // by process id
    std::string list_text_;
    std::string tree_text_;
};

class LiveObject final : public quorvex_live {
public:
    void destroy(unsigned flags) override {
        if (flags & 1)
            delete this;
        else
            this->~LiveObject();
    }
    tavScene_api* scene_api() override { return &scene_; }
    tavQuery_api* query_api() override { return &query_; }

private:
    LiveScene scene_;
    LiveQuery query_;
};

}  // namespace

#ifdef _WIN32
#define LIVE_EXPORT extern "C" __declspec(dllexport)
#else
#define LIVE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

LIVE_EXPORT quorvex_live* quorvex_live_initialize() {
    if (!net::start()) return nullptr;
    try {
        return new LiveObject();
    } catch (...) {
        return nullptr;
    }
}
