// The renderer process: started without arguments, it takes scene streams on
// a loopback port of its installation's live-link range and keeps the scene.
#include "announce.h"
#include "installation.h"
#include "loopback.h"
#include "scene_stream.h"
#include "scene_tree.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace quorvex::renderer;

namespace {

constexpr std::size_t max_stream_bytes = std::size_t(1) << 30;  // a stream beyond this is dropped
constexpr std::size_t max_clients = 64;
constexpr int default_idle_ms = 10 * 60 * 1000;

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
    const char byte = 1;
    const ssize_t ignored = ::write(signal_pipe[1], &byte, 1);
    (void)ignored;
}

int64_t now_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int64_t now_realtime_ns() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int idle_limit_ms() {
    const char* text = std::getenv("QUORVEX_RENDERER_IDLE_MS");
    if (!text || !*text) return default_idle_ms;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*end != '\0' || v <= 0 || v > 24L * 3600 * 1000) return default_idle_ms;
    return static_cast<int>(v);
}

// The first port of the range that binds on the loopback address.
int listen_on_range(int first, int last, int& port) {
    for (int p = first; p <= last && p > 0 && p <= 65535; ++p) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        // A renderer that just ended leaves its links in TIME_WAIT; the port is free all the same.
        const int reuse = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address = loopback_address(p);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 16) == 0) {
            port = p;
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

void send_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0) return;
            continue;
        }
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

struct Client {
    int fd = -1;
    // unknown: before the greeting; greeted: before the first byte after it.
    enum class Kind { unknown, greeted, scene, query } kind = Kind::unknown;
    std::string data;
    bool overflow = false;
    std::size_t received = 0;  // bytes after the greeting
};

class Renderer {
public:
    Renderer(Installation installation, int listener)
        : installation_(std::move(installation)), listener_(listener) {}

    int run(int idle_ms) {
        int64_t last_activity = now_ms();
        for (;;) {
            std::vector<pollfd> fds;
            fds.push_back({signal_pipe[0], POLLIN, 0});
            fds.push_back({listener_, POLLIN, 0});
            for (const Client& c : clients_) fds.push_back({c.fd, POLLIN, 0});
            int timeout = -1;
            if (clients_.empty()) {
                const int64_t left = last_activity + idle_ms - now_ms();
                if (left <= 0) return 0;
                timeout = static_cast<int>(left);
            }
            const int ready = ::poll(fds.data(), fds.size(), timeout);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return 1;
            if (ready == 0) continue;
            last_activity = now_ms();
            if (fds[0].revents) return 0;
            // Clients first, so a stream that has ended is in the scene before a newer query is answered.
            std::vector<int> done;
            for (std::size_t k = 2; k < fds.size(); ++k) {
                if (fds[k].revents && !serve(clients_[k - 2])) done.push_back(clients_[k - 2].fd);
            }
            for (int fd : done) close_client(fd);
            if (fds[1].revents & POLLIN) accept_clients();
        }
    }

    ~Renderer() {
        for (Client& c : clients_) ::close(c.fd);
    }

private:
    void accept_clients() {
        for (;;) {
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length,
                                     SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) return;
            const bool loopback = peer.sin_family == AF_INET && (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
            if (!loopback || clients_.size() >= max_clients) {
                ::close(fd);
                continue;
            }
            Client c;
            c.fd = fd;
            clients_.push_back(std::move(c));
        }
    }

    void close_client(int fd) {
        for (std::size_t k = 0; k < clients_.size(); ++k) {
            if (clients_[k].fd == fd) {
                ::close(fd);
                clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(k));
                return;
            }
        }
    }

    // False when the client is done with.
    bool serve(Client& c) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (n < 0) return false;  // reset: the stream is incomplete and dropped
            if (n == 0) {
                if (c.kind == Client::Kind::scene) finish_scene(c);
                if (c.kind == Client::Kind::scene || c.kind == Client::Kind::greeted)
                    send_all(c.fd, scene_received + std::to_string(c.received) + "\n");
                return false;
            }
            if (c.kind != Client::Kind::unknown) c.received += static_cast<std::size_t>(n);
            if (c.data.size() + static_cast<std::size_t>(n) > max_stream_bytes) {
                c.overflow = true;
                c.data.clear();
            }
            if (!c.overflow) c.data.append(buffer, static_cast<std::size_t>(n));
            if (c.kind == Client::Kind::unknown && !greet(c)) return false;
            if (c.kind == Client::Kind::greeted && !c.data.empty())
                c.kind = c.data[0] == '?' ? Client::Kind::query : Client::Kind::scene;
            if (c.kind == Client::Kind::query) return answer_query(c);
        }
    }

    // False when the peer is not a host of ours; the greeting is not part of what follows it.
    bool greet(Client& c) {
        constexpr std::size_t size = sizeof live_hello - 1;
        if (c.data.compare(0, std::min(size, c.data.size()), live_hello, std::min(size, c.data.size())) != 0)
            return false;
        if (c.data.size() < size) return true;
        send_all(c.fd, renderer_hello);
        c.data.erase(0, size);
        c.received = c.data.size();
        c.kind = Client::Kind::greeted;
        return true;
    }

    bool answer_query(Client& c) {
        const std::size_t end = c.data.find('\n');
        if (end == std::string::npos) return c.data.size() < 64;
        if (c.data.compare(0, end + 1, scene_tree_request) == 0) send_all(c.fd, tree_.document());
        return false;
    }

    void finish_scene(Client& c) {
        if (c.data.empty() && !c.overflow) return;  // a link that carried nothing
        if (c.overflow) {
            std::fprintf(stderr, "quorvex renderer: scene stream over %zu bytes dropped\n", max_stream_bytes);
            return;
        }
        const StreamParse parse =
            parse_scene_stream(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size());
        if (!parse.ok) {
            std::fprintf(stderr, "quorvex renderer: scene stream rejected at byte %zu: %s\n", parse.offset,
                         parse.error.c_str());
            return;
        }
        tree_.receive(parse.top);
        write_received(c.data);
    }

    void write_received(const std::string& bytes) {
        const std::string folder = installation_.resource_folder + "/received";
        ::mkdir(folder.c_str(), 0700);
        const std::string path =
            folder + "/" + std::to_string(::getpid()) + "-" + std::to_string(++received_) + ".scene";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::perror("quorvex renderer: writing the received scene");
            return;
        }
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (std::fclose(f) != 0 || !ok) std::perror("quorvex renderer: writing the received scene");
    }

    Installation installation_;
    int listener_;
    std::vector<Client> clients_;
    SceneTree tree_;
    int received_ = 0;
};

}  // namespace

int main() {
    Installation installation;
    std::string why;
    if (!read_installation(installation, true, why)) {
        std::fprintf(stderr, "quorvex renderer: %s\n", why.c_str());
        return 1;
    }
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
    struct sigaction action{};
    action.sa_handler = on_signal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    int port = 0;
    const int listener = listen_on_range(installation.first_port, installation.last_port, port);
    if (listener < 0) {
        std::fprintf(stderr, "quorvex renderer: no free port in %d..%d\n", installation.first_port,
                     installation.last_port);
        return 1;
    }
    const std::string folder = announcement_folder(installation.resource_folder);
    Announcement self;
    self.version_major = renderer_version;
    self.process_id = ::getpid();
    self.livelink_port = port;
    self.started_ns = now_realtime_ns();
    if (!announce(folder, self)) {
        std::fprintf(stderr, "quorvex renderer: cannot announce itself in %s\n", folder.c_str());
        ::close(listener);
        return 1;
    }
    int status;
    {
        Renderer renderer(installation, listener);
        status = renderer.run(idle_limit_ms());
    }
    withdraw(folder, self.process_id);
    ::close(listener);
    return status;
}
