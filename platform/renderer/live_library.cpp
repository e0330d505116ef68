// The renderer's live library: a live object whose scene interface streams
// the statements, in the bytes a scene file holds, to a renderer on loopback,
// and whose query interface lists the running renderers and their scenes.
#include "announce.h"
#include "installation.h"
#include "loopback.h"
#include "scene_tree.h"

#include <sceneapi/quorvex_live.h>
#include <sceneapi/tavScene_api_file.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace quorvex::renderer;

namespace {

constexpr int connect_timeout_ms = 2000;
constexpr int answer_timeout_ms = 5000;
constexpr int send_timeout_s = 30;
constexpr std::size_t max_answer_bytes = std::size_t(64) << 20;

// The link carries no other host: names and addresses of the loopback only.
bool loopback_host(const char* host) {
    return host && (std::strcmp(host, "localhost") == 0 || std::strcmp(host, "127.0.0.1") == 0);
}

int connect_loopback(int port) {
    if (port <= 0 || port > 65535) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in address = loopback_address(port);
    int result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (result != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = ETIMEDOUT;
        if (::poll(&p, 1, connect_timeout_ms) == 1) {
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        }
        result = error == 0 ? 0 : -1;
    }
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    timeval timeout{send_timeout_s, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return fd;
}

// Reads until the peer closes, within a time limit.
bool read_to_end(int fd, std::string& out) {
    char buffer[16384];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, answer_timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (out.size() + static_cast<std::size_t>(n) > max_answer_bytes) return false;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// The socket behind the writer's stream. Writes go out with MSG_NOSIGNAL, so a
// peer that is gone never raises SIGPIPE; from then on writes are dropped.
struct Sink {
    int fd = -1;

    static ssize_t write(void* cookie, const char* bytes, size_t size) {
        Sink* sink = static_cast<Sink*>(cookie);
        std::size_t done = 0;
        while (sink->fd >= 0 && done < size) {
            const ssize_t n = ::send(sink->fd, bytes + done, size - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(sink->fd);
                sink->fd = -1;
                break;
            }
            done += static_cast<std::size_t>(n);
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
        sink.fd = connect_loopback(port);
        return sink.fd >= 0;
    }

    // Waits for the renderer to close its side: by then it holds the scene.
    bool disconnect() override {
        if (sink.fd < 0) return false;
        std::fflush(stream);
        if (sink.fd < 0) return true;  // the peer went away while flushing
        ::shutdown(sink.fd, SHUT_WR);
        std::string rest;
        read_to_end(sink.fd, rest);
        ::close(sink.fd);
        sink.fd = -1;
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
        const int fd = connect_loopback(selected_.livelink_port);
        if (fd < 0) return nullptr;
        constexpr ssize_t request_size = sizeof scene_tree_request - 1;
        const bool sent = ::send(fd, scene_tree_request, request_size, MSG_NOSIGNAL) == request_size;
        std::string answer;
        const bool read = sent && read_to_end(fd, answer);
        ::close(fd);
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

extern "C" __attribute__((visibility("default"))) quorvex_live* quorvex_live_initialize() {
    try {
        return new LiveObject();
    } catch (...) {
        return nullptr;
    }
}
