// The renderer's live library: a live object whose scene interface streams
// the statements, in the bytes a scene file holds, to a renderer on loopback,
// and whose query interface lists the running renderers and their scenes.
#include "announce.h"
#include "installation.h"
#include "loopback.h"
#include "scene_tree.h"

#include <sceneapi/quorvex_live.h>
#include <sceneapi/tavScene_api_file.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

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
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The link carries no other host: names and addresses of the loopback only.
bool loopback_host(const char* host) {
    return host && (std::strcmp(host, "localhost") == 0 || std::strcmp(host, "127.0.0.1") == 0);
}

// The socket calls of the link, all on a non-blocking socket with poll() waits.

// Whether the socket became ready for the events before the deadline.
bool wait_ready(int fd, short events, int64_t deadline) {
    for (;;) {
        const int64_t left = std::max<int64_t>(deadline - now_ms(), 0);
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        return ready == 1;
    }
}

// All the bytes, or false when the peer is gone or accepted no byte for idle_ms.
bool send_all(int fd, const char* bytes, std::size_t size, int idle_ms) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::send(fd, bytes + done, size - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_ready(fd, POLLOUT, now_ms() + idle_ms)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads until the peer closes. Each wait ends at the deadline, or idle_ms after
// the last byte when idle_ms is not negative.
bool read_to_end(int fd, std::string& out, int64_t deadline, int idle_ms, std::size_t limit) {
    char buffer[16384];
    for (;;) {
        if (!wait_ready(fd, POLLIN, idle_ms >= 0 ? now_ms() + idle_ms : deadline)) return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (out.size() + static_cast<std::size_t>(n) > limit) return false;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// A greeted link to the renderer on that loopback port, or -1 when nothing
// answers there as a renderer by the deadline.
int open_link(int port, int64_t deadline) {
    if (port <= 0 || port > 65535) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in address = loopback_address(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!ok && errno == EINPROGRESS && wait_ready(fd, POLLOUT, deadline)) {
        int error = 0;
        socklen_t length = sizeof error;
        ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    const int64_t left = std::max<int64_t>(deadline - now_ms(), 0);
    ok = ok && send_all(fd, live_hello, sizeof live_hello - 1, static_cast<int>(left));
    // Exactly the answer's bytes, no more: what follows belongs to the caller.
    constexpr std::size_t answer_size = sizeof renderer_hello - 1;
    char answer[answer_size];
    std::size_t got = 0;
    while (ok && got < answer_size) {
        if (!wait_ready(fd, POLLIN, deadline)) {
            ok = false;
            break;
        }
        const ssize_t n = ::recv(fd, answer + got, answer_size - got, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) ok = false;
        else got += static_cast<std::size_t>(n);
    }
    if (ok && std::memcmp(answer, renderer_hello, answer_size) == 0) return fd;
    ::close(fd);
    return -1;
}

// The socket behind the writer's stream. A peer that is gone never raises
// SIGPIPE, and one that takes no byte for the send wait is dropped; from then
// on writes are dropped and the link counts as broken.
struct Sink {
    int fd = -1;
    std::size_t sent = 0;  // bytes of the scene the link took

    static ssize_t write(void* cookie, const char* bytes, size_t size) {
        Sink* sink = static_cast<Sink*>(cookie);
        if (sink->fd < 0) return static_cast<ssize_t>(size);
        if (send_all(sink->fd, bytes, size, send_wait_ms())) {
            sink->sent += size;
        } else {
            ::close(sink->fd);
            sink->fd = -1;
        }
        return static_cast<ssize_t>(size);
    }

    static int close(void*) { return 0; }
};

struct SinkStream {
    Sink sink;
    FILE* stream;

    SinkStream() {
        cookie_io_functions_t functions{};
        functions.write = &Sink::write;
        functions.close = &Sink::close;
        stream = ::fopencookie(&sink, "w", functions);
        if (stream) std::setvbuf(stream, nullptr, _IOFBF, 65536);
    }
    ~SinkStream() {
        if (stream) std::fclose(stream);
        if (sink.fd >= 0) ::close(sink.fd);
    }
};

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
        std::fflush(stream);  // nothing written before the link reaches the renderer
        sink.fd = open_link(port, now_ms() + hello_wait_ms());
        sink.sent = 0;
        linked_ = sink.fd >= 0;
        return linked_;
    }

    // Waits for the renderer to confirm what it received and close: by then
    // it holds the scene. False when the link broke on the way or the renderer
    // did not confirm every byte in time: it did not get the whole scene.
    bool disconnect() override {
        if (!linked_) return false;
        linked_ = false;
        std::fflush(stream);
        if (sink.fd < 0) return false;  // the peer went away, or stopped reading
        ::shutdown(sink.fd, SHUT_WR);
        std::string answer;
        const bool closed = read_to_end(sink.fd, answer, 0, send_wait_ms(), 64);
        ::close(sink.fd);
        sink.fd = -1;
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
        const int fd = open_link(selected_.livelink_port, deadline);
        std::string answer;
        const bool read = fd >= 0 &&
                          send_all(fd, scene_tree_request, sizeof scene_tree_request - 1,
                                   static_cast<int>(std::max<int64_t>(deadline - now_ms(), 0))) &&
                          read_to_end(fd, answer, deadline, -1, max_answer_bytes);
        if (fd >= 0) ::close(fd);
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

extern "C" __attribute__((visibility("default"))) quorvex_live* quorvex_live_initialize() {
    try {
        return new LiveObject();
    } catch (...) {
        return nullptr;
    }
}
