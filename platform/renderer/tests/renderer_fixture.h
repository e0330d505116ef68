// What the renderer's tests share: free loopback ports, renderer processes
// started and stopped by the test, and plain socket conversations.
#pragma once

#include "announce.h"
#include "loopback.h"
#include "renderer_installation.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fixture {

// 127.0.0.1 at that port.
inline sockaddr_in loopback_address(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

inline int bind_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback_address(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A process of the test's own, without arguments, stopped at the end.
class Process {
public:
    explicit Process(const std::string& path) {
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    }
    ~Process() { stop(SIGKILL); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }

    // The exit status once the process ended by itself within the limit, else -1.
    int wait_exit(int limit_ms) {
        int status = -1;
        const bool ended = eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit_ms);
        if (!ended) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void stop(int signal_number) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal_number);
        int status;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

inline int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback_address(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the bytes, closes the sending side (unless told not to: then the peer
// closes first) and reads until the peer closes.
inline std::string converse_raw(int port, const std::string& bytes, bool half_close = true) {
    const int fd = connect_loopback(port);
    if (fd < 0) return "<no connection>";
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (half_close) ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

// As the host talks: greeting first; the answer without the renderer's greeting.
inline std::string converse(int port, const std::string& bytes, bool half_close = true) {
    const std::string hello = quorvex::renderer::renderer_hello;
    const std::string answer = converse_raw(port, quorvex::renderer::live_hello + bytes, half_close);
    if (answer.compare(0, hello.size(), hello) != 0) return "<no greeting>" + answer;
    return answer.substr(hello.size());
}

// The port a socket is bound to.
inline int port_of(int fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

// A program of the test's own behind a listening socket: a thread hands each
// connection to serve, which closes it or keeps it, until the peer is ended.
class Peer {
public:
    Peer(int listener, std::function<void(int fd)> serve)
        : thread_([this, listener, serve] {
              ::fcntl(listener, F_SETFL, O_NONBLOCK);
              while (!done_) {
                  const int fd = ::accept(listener, nullptr, nullptr);
                  if (fd < 0)
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  else
                      serve(fd);
              }
          }) {}
    ~Peer() { stop(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    void stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// A live process of the test's own, announced in the folder as a renderer of
// version 8 on that port; withdrawn and ended with this object.
class AnnouncedProcess {
public:
    AnnouncedProcess(const std::string& folder, int port) : folder_(folder) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::pause();
            ::_exit(0);
        }
        quorvex::renderer::Announcement a;
        a.version_major = 8;
        a.process_id = pid_;
        a.livelink_port = port;
        a.started_ns = 1;
        EXPECT_TRUE(pid_ > 0 && quorvex::renderer::announce(folder_, a));
    }
    ~AnnouncedProcess() {
        if (pid_ <= 0) return;
        quorvex::renderer::withdraw(folder_, pid_);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    AnnouncedProcess(const AnnouncedProcess&) = delete;
    AnnouncedProcess& operator=(const AnnouncedProcess&) = delete;

private:
    std::string folder_;
    pid_t pid_ = -1;
};

inline std::string scene_tree(int port) { return converse(port, quorvex::renderer::scene_tree_request); }

}  // namespace fixture
