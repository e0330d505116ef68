/*
 * Carries the link's socket calls out on POSIX sockets and turns errno into the small set of
 * results the callers loop on. A connecting side opens a socket, starts the connect, waits for
 * writable and then asks for the outcome; a listening side binds, waits for readable and accepts.
 * Sends and receives do not block, so a caller that is told would_block goes back to wait before
 * it tries again.
 */
#include "net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvex::renderer::net {
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// EINTR counts as would_block, so an interrupted call is tried again and does not cost the link.
// errno must still be that of the failed call.
Io failure_kind() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Io::would_block : Io::failed; }

}  // namespace

bool start() { return true; }

Socket open_stream() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

void close(Socket socket) {
    if (socket != no_socket) ::close(socket);
}

int connect_loopback(Socket socket, int port) {
    const sockaddr_in address = loopback(port);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 1;
    return errno == EINPROGRESS ? 0 : -1;
}

bool connected(Socket socket) {
    int error = 0;
    socklen_t length = sizeof error;
    // A refused connect also makes the socket writable; only SO_ERROR tells the two apart. Reading
    // it clears the error, so the answer holds for one call.
    return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool listen_loopback(Socket socket, int port, int backlog) {
    // Links in TIME_WAIT keep no one else from the port on POSIX with SO_REUSEADDR.
    const int reuse = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    const sockaddr_in address = loopback(port);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           ::listen(socket, backlog) == 0;
}

int local_port(Socket socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

Socket accept(Socket listener, bool& from_loopback) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // An accepted socket does not take these flags from the listener on Linux, so they are asked
    // for here.
    const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    from_loopback = fd >= 0 && peer.sin_family == AF_INET && (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
    return fd < 0 ? no_socket : fd;
}

Io send_some(Socket socket, const char* bytes, std::size_t size, std::size_t& sent) {
    sent = 0;
    const ssize_t n = ::send(socket, bytes, size, MSG_NOSIGNAL);
    if (n < 0) return failure_kind();
    sent = static_cast<std::size_t>(n);
    return Io::done;
}

Io receive_some(Socket socket, char* buffer, std::size_t size, std::size_t& received) {
    received = 0;
    const ssize_t n = ::recv(socket, buffer, size, 0);
    if (n < 0) return failure_kind();
    if (n == 0) return Io::closed;
    received = static_cast<std::size_t>(n);
    return Io::done;
}

void shutdown_sending(Socket socket) { ::shutdown(socket, SHUT_WR); }

int wait(std::vector<Wait>& entries, int timeout_ms) {
    std::vector<pollfd> fds;
    for (const Wait& w : entries)
        fds.push_back({w.socket, static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0)), 0});
    const int ready = ::poll(fds.data(), fds.size(), timeout_ms < 0 ? -1 : timeout_ms);
    // An interrupted wait returns before the ready flags are written, so they keep the values the
    // caller passed in.
    if (ready < 0) return errno == EINTR ? 0 : -1;
    for (std::size_t k = 0; k < entries.size(); ++k) entries[k].ready = fds[k].revents != 0;
    return ready;
}

}  // namespace quorvex::renderer::net
