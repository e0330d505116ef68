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

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#endif

using namespace quorvex::renderer;

namespace {

constexpr int connect_timeout_ms = 2000;
constexpr int answer_timeout_ms = 5000;
constexpr int send_timeout_ms = 30000;
constexpr std::size_t max_answer_bytes = std::size_t(64) << 20;

// The link carries no other host: names and addresses of the loopback only.
bool loopback_host(const char* host) {
    return host && (std::strcmp(host, "localhost") == 0 || std::strcmp(host, "127.0.0.1") == 0);
}

bool wait_for(net::Socket s, bool read, int timeout_ms) {
    std::vector<net::Wait> w{{s, read, !read}};
    return net::wait(w, timeout_ms) == 1;
}

net::Socket connect_loopback(int port) {
    if (port <= 0 || port > 65535) return net::no_socket;
    const net::Socket s = net::open_stream();
    if (s == net::no_socket) return net::no_socket;
    int result = net::connect_loopback(s, port);
    if (result == 0) result = wait_for(s, false, connect_timeout_ms) && net::connected(s) ? 1 : -1;
    if (result != 1) {
        net::close(s);
        return net::no_socket;
    }
    return s;
}

// All the bytes, or false when the peer is gone or took none within the time limit.
bool send_all(net::Socket s, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        std::size_t n = 0;
        const net::Io io = net::send_some(s, bytes + done, size - done, n);
        if (io == net::Io::would_block) {
            if (!wait_for(s, false, send_timeout_ms)) return false;
            continue;
        }
        if (io != net::Io::done) return false;
        done += n;
    }
    return true;
}

// Reads until the peer closes, within a time limit.
bool read_to_end(net::Socket s, std::string& out) {
    char buffer[16384];
    for (;;) {
        if (!wait_for(s, true, answer_timeout_ms)) return false;
        std::size_t n = 0;
        const net::Io io = net::receive_some(s, buffer, sizeof buffer, n);
        if (io == net::Io::would_block) continue;
        if (io == net::Io::closed) return true;
        if (io == net::Io::failed) return false;
        if (out.size() + n > max_answer_bytes) return false;
        out.append(buffer, n);
    }
}

// The socket behind the writer's stream; once the peer is gone, writes are dropped.
struct Sink {
    net::Socket socket = net::no_socket;

    void write(const char* bytes, std::size_t size) {
        if (socket != net::no_socket && !send_all(socket, bytes, size)) {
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
        sink.socket = connect_loopback(port);
        return sink.socket != net::no_socket;
    }

    // Waits for the renderer to close its side: by then it holds the scene.
    bool disconnect() override {
        if (sink.socket == net::no_socket) return false;
        end();
        if (sink.socket == net::no_socket) return true;  // the peer went away while flushing
        net::shutdown_sending(sink.socket);
        std::string rest;
        read_to_end(sink.socket, rest);
        net::close(sink.socket);
        sink.socket = net::no_socket;
        return true;
    }

    // The link id is the live link's own; it is not a statement of the scene.
    void id(unsigned n) override { link_id_ = n; }

private:
    unsigned link_id_ = 0;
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
        const net::Socket s = connect_loopback(selected_.livelink_port);
        if (s == net::no_socket) return nullptr;
        std::string answer;
        const bool read = send_all(s, scene_tree_request, sizeof scene_tree_request - 1) && read_to_end(s, answer);
        net::close(s);
        if (!read || answer.empty()) return nullptr;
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

    std::vector<Announcement> renderers_;
    Announcement selected_;
    std::string list_text_;
    std::string tree_text_;
};

class LiveObject final : public quorvex_live {
public:
    void destroy(unsigned flags) override {
        if (flags & 1) delete this;
        else this->~LiveObject();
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
