// The renderer process: started without arguments, it takes scene streams on
// a loopback port of its installation's live-link range and keeps the scene.
#include "announce.h"
#include "installation.h"
#include "loopback.h"
#include "net.h"
#include "scene_stream.h"
#include "scene_tree.h"

#include "os/os.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace quorvex::renderer;

namespace {

constexpr std::size_t max_stream_bytes = std::size_t(1) << 30;  // a stream beyond this is dropped
// Connections beyond this number are accepted and closed at once.
constexpr std::size_t max_clients = 64;
constexpr int default_idle_ms = 10 * 60 * 1000;

// SIGTERM and SIGINT end the renderer through this pipe. Windows has no such
// signals: there a renderer ends when it is idle or is terminated.
#ifdef _WIN32
net::Socket stop_signal = net::no_socket;
bool watch_stop_signal() { return true; }
#else
int signal_pipe[2] = {-1, -1};
net::Socket stop_signal = -1;

// Does no more than write one byte, since few calls are allowed in a signal handler. The pipe is
// non-blocking, so a full one drops the byte; that does no harm, as one unread byte already keeps
// the read end readable.
void on_signal(int) {
    const char byte = 1;
    const ssize_t ignored = ::write(signal_pipe[1], &byte, 1);
    (void)ignored;
}

bool watch_stop_signal() {
    // The pipe comes before the handlers, or an early signal would write to descriptor -1 and be
    // lost.
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = on_signal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    stop_signal = signal_pipe[0];
    return true;
}
#endif

// The steady clock keeps the idle limit right when the system time is changed.
int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The start time is compared between processes, so it comes from the system clock.
int64_t now_realtime_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int idle_limit_ms() {
    const char* text = std::getenv("QUORVEX_RENDERER_IDLE_MS");
    if (!text || !*text) return default_idle_ms;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Text after the number, zero, negatives and more than a day (86400000 ms) give the default:
    // "5000" is taken, "5s" is not. The upper bound also keeps the cast to int within range.
    if (*end != '\0' || v <= 0 || v > 24L * 3600 * 1000) return default_idle_ms;
    return static_cast<int>(v);
}

// The first port of the range that binds on the loopback address.
net::Socket listen_on_range(int first, int last, int& port) {
    // A range of 7000 to 7002 with 7000 taken yields 7001. An unset first port of -1 fails the
    // test at once, so nothing is tried.
    for (int p = first; p <= last && p > 0 && p <= 65535; ++p) {
        const net::Socket s = net::open_stream();
        if (s == net::no_socket) return net::no_socket;
        if (net::listen_loopback(s, p, 16)) {
            port = p;
            return s;
        }
        net::close(s);
    }
    return net::no_socket;
}

// Gives up without a word when the peer is gone or a wait brings nothing; the callers close the
// link afterwards either way. It runs on the loop's only thread, so the 2000 ms limit bounds each
// wait in which the other clients stand still.
void send_all(net::Socket s, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t n = 0;
        const net::Io io = net::send_some(s, text.data() + done, text.size() - done, n);
        if (io == net::Io::would_block) {
            std::vector<net::Wait> w{{s, false, true}};
            if (net::wait(w, 2000) <= 0) return;
            continue;
        }
        if (io != net::Io::done) return;
        done += n;
    }
}

struct Client {
    net::Socket fd = net::no_socket;
    // unknown: before the greeting; greeted: before the first byte after it.
    enum class Kind { unknown, greeted, scene, query } kind = Kind::unknown;
    std::string data;
    // Stays set once the data was cleared. Without it the following chunks would fit again, and
    // the tail of the stream would be taken for a scene.
    bool overflow = false;
    std::size_t received = 0;  // bytes after the greeting
};

// Serves all links from one thread, so the clients and the tree need no lock. It closes its
// clients' sockets, but the listener stays the caller's to close.
class Renderer {
public:
    Renderer(Installation installation, net::Socket listener)
        : installation_(std::move(installation)), listener_(listener) {}

    // Returns 0 when stopped or idle for too long and 1 when the wait fails. The idle limit counts
    // only while no client is connected; an open link holds the renderer however quiet it is.
    int run(int idle_ms) {
        int64_t last_activity = now_ms();
        for (;;) {
            std::vector<net::Wait> waits;
            if (stop_signal != net::no_socket) waits.push_back({stop_signal, true, false});
            // The listener sits just before the clients: with a stop signal the order is signal 0,
            // listener 1, clients from 2; without one, listener 0 and clients from 1.
            const std::size_t first_client = waits.size() + 1;
            waits.push_back({listener_, true, false});
            for (const Client& c : clients_) waits.push_back({c.fd, true, false});
            int timeout = -1;
            if (clients_.empty()) {
                const int64_t left = last_activity + idle_ms - now_ms();
                if (left <= 0) return 0;
                timeout = static_cast<int>(left);
            }
            const int ready = net::wait(waits, timeout);
            if (ready < 0) return 1;
            // A timeout or an interrupted wait goes round again: the idle time is worked out anew,
            // and a stop byte in the pipe shows as ready.
            if (ready == 0) continue;
            last_activity = now_ms();
            if (stop_signal != net::no_socket && waits[0].ready) return 0;
            // Clients first, so a stream that has ended is in the scene before a newer query is answered.
            std::vector<net::Socket> done;
            for (std::size_t k = first_client; k < waits.size(); ++k) {
                Client& c = clients_[k - first_client];
                if (waits[k].ready && !serve(c)) done.push_back(c.fd);
            }
            // Closing waits until the pass is over, because entry k stands for client k -
            // first_client only while the list is unchanged. Accepting comes last for the same
            // reason.
            for (net::Socket fd : done) close_client(fd);
            if (waits[first_client - 1].ready) accept_clients();
        }
    }

    ~Renderer() {
        for (Client& c : clients_) net::close(c.fd);
    }

private:
    void accept_clients() {
        for (;;) {
            bool loopback = false;
            const net::Socket fd = net::accept(listener_, loopback);
            if (fd == net::no_socket) return;
            // Taken off the queue even when there is no room: left waiting, the connection would
            // keep the listener ready and the loop would spin.
            if (!loopback || clients_.size() >= max_clients) {
                net::close(fd);
                continue;
            }
            Client c;
            c.fd = fd;
            clients_.push_back(std::move(c));
        }
    }

    void close_client(net::Socket fd) {
        for (std::size_t k = 0; k < clients_.size(); ++k) {
            if (clients_[k].fd == fd) {
                net::close(fd);
                clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(k));
                return;
            }
        }
    }

    // False when the client is done with.
    bool serve(Client& c) {
        char buffer[65536];
        for (;;) {
            std::size_t n = 0;
            const net::Io io = net::receive_some(c.fd, buffer, sizeof buffer, n);
            if (io == net::Io::would_block) return true;
            if (io == net::Io::failed) return false;  // reset: the stream is incomplete and dropped
            if (io == net::Io::closed) {
                // The scene goes into the tree before the confirmation is sent, so a host that has
                // read it can query the tree and find its scene.
                if (c.kind == Client::Kind::scene) finish_scene(c);
                if (c.kind == Client::Kind::scene || c.kind == Client::Kind::greeted)
                    send_all(c.fd, scene_received + std::to_string(c.received) + "\n");
                return false;
            }
            // Bytes that arrive during the greeting are left out here; greet() counts what follows
            // it.
            if (c.kind != Client::Kind::unknown) c.received += n;
            if (c.data.size() + n > max_stream_bytes) {
                c.overflow = true;
                c.data.clear();
            }
            if (!c.overflow) c.data.append(buffer, n);
            if (c.kind == Client::Kind::unknown && !greet(c)) return false;
            if (c.kind == Client::Kind::greeted && !c.data.empty())
                c.kind = c.data[0] == '?' ? Client::Kind::query : Client::Kind::scene;
            // Answered as soon as the line is complete, since the asking side keeps its sending
            // direction open and waits for this side to close.
            if (c.kind == Client::Kind::query) return answer_query(c);
        }
    }

    // False when the peer is not a host of ours; the greeting is not part of what follows it.
    bool greet(Client& c) {
        constexpr std::size_t size = sizeof live_hello - 1;
        // Compares only as much as has arrived: "QUOR" passes and waits for more, while a first
        // byte other than Q ends the link at once.
        if (c.data.compare(0, std::min(size, c.data.size()), live_hello, std::min(size, c.data.size())) != 0)
            return false;
        if (c.data.size() < size) return true;
        send_all(c.fd, renderer_hello);
        c.data.erase(0, size);
        // The greeting is 15 bytes, so a first read of 20 leaves 5 in data and received at 5. The
        // host compares this count with what it sent.
        c.received = c.data.size();
        c.kind = Client::Kind::greeted;
        return true;
    }

    bool answer_query(Client& c) {
        const std::size_t end = c.data.find('\n');
        // Without a line feed the client may go on up to 63 bytes; from 64 on it is dropped.
        if (end == std::string::npos) return c.data.size() < 64;
        if (c.data.compare(0, end + 1, scene_tree_request) == 0) send_all(c.fd, tree_.document());
        return false;
    }

    void finish_scene(Client& c) {
        // An overflowed stream has empty data too, so the flag keeps it from passing for an unused
        // link.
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
        // Reached only when the whole stream parsed; a rejected one leaves the tree as it was.
        tree_.receive(parse.top);
        write_received(c.data);
    }

    // Keeps a copy of the bytes as they came, named by process id and running number: process 4321
    // writes 4321-1.scene, then 4321-2.scene. A failure is only reported, as the tree already
    // holds the scene.
    void write_received(const std::string& bytes) {
        const std::string folder = installation_.resource_folder + "/received";
        make_private_folder(folder);
        const std::string path =
            folder + "/" + std::to_string(tav::os::current_process_id()) + "-" + std::to_string(++received_) + ".scene";
        FILE* f = open_utf8(path, L"wb");
        if (!f) {
            std::perror("quorvex renderer: writing the received scene");
            return;
        }
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose stands first so that it runs after a short write too; it flushes the buffer, so a
        // full disk may show only here.
        if (std::fclose(f) != 0 || !ok) std::perror("quorvex renderer: writing the received scene");
    }

    Installation installation_;
    net::Socket listener_;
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
    if (!net::start() || !watch_stop_signal()) return 1;

    int port = 0;
    const net::Socket listener = listen_on_range(installation.first_port, installation.last_port, port);
    if (listener == net::no_socket) {
        std::fprintf(stderr, "quorvex renderer: no free port in %d..%d\n", installation.first_port,
                     installation.last_port);
        return 1;
    }
    const std::string folder = announcement_folder(installation.resource_folder);
    Announcement self;
    self.version_major = renderer_version;
    self.process_id = tav::os::current_process_id();
    self.livelink_port = port;
    self.started_ns = now_realtime_ns();
    // Announced only once the port listens, so whoever reads the file can connect right away, even
    // before the loop runs.
    if (!announce(folder, self)) {
        std::fprintf(stderr, "quorvex renderer: cannot announce itself in %s\n", folder.c_str());
        net::close(listener);
        return 1;
    }
    int status;
    {
        // The inner block ends the renderer, and with it the client links, before the announcement
        // is withdrawn; the listener closes last.
        Renderer renderer(installation, listener);
        status = renderer.run(idle_limit_ms());
    }
    withdraw(folder, self.process_id);
    net::close(listener);
    return status;
}
