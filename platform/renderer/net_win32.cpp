/*
 * Carries the same socket calls out on Winsock, with its error codes turned into the results the
 * POSIX side gives. Winsock has to be started before the first socket, which opening one sees to
 * by itself. Sockets come out of Winsock blocking, so new and accepted ones alike are switched to
 * non-blocking and made non-inheritable before a caller gets them; one that cannot be switched is
 * closed again.
 */
#include "net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace quorvex::renderer::net {
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads the thread's last Winsock error, so it must run straight after the failed call, before
// another one replaces the code.
Io failure_kind() {
    const int error = WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINTR ? Io::would_block : Io::failed;
}

// A renderer the host starts holds none of its links.
bool private_to_process(SOCKET s) {
    return ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}

bool make_non_blocking(SOCKET s) {
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

}  // namespace

bool start() {
    // The static runs WSAStartup once, on the first call, and keeps the result: a failed start is
    // not tried again and later calls return false too.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

Socket open_stream() {
    if (!start()) return no_socket;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return no_socket;
    if (!private_to_process(s) || !make_non_blocking(s)) {
        ::closesocket(s);
        return no_socket;
    }
    return static_cast<Socket>(s);
}

void close(Socket socket) {
    if (socket != no_socket) ::closesocket(static_cast<SOCKET>(socket));
}

int connect_loopback(Socket socket, int port) {
    const sockaddr_in address = loopback(port);
    if (::connect(static_cast<SOCKET>(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return 1;
    // Winsock reports a connect under way as WSAEWOULDBLOCK, where POSIX says EINPROGRESS.
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

bool connected(Socket socket) {
    int error = 0;
    int length = sizeof error;
    return ::getsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) ==
               0 &&
           error == 0;
}

bool listen_loopback(Socket socket, int port, int backlog) {
    // Windows binds past closing links by itself; SO_REUSEADDR there would let
    // a second renderer take a port one already listens on, so it is
    // the exclusive use that is asked for.
    const BOOL exclusive = TRUE;
    ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    const sockaddr_in address = loopback(port);
    return ::bind(static_cast<SOCKET>(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           ::listen(static_cast<SOCKET>(socket), backlog) == 0;
}

int local_port(Socket socket) {
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

Socket accept(Socket listener, bool& from_loopback) {
    sockaddr_in peer{};
    int length = sizeof peer;
    const SOCKET s = ::accept(static_cast<SOCKET>(listener), reinterpret_cast<sockaddr*>(&peer), &length);
    // Set before the early returns, so the caller never reads an old value beside no_socket.
    from_loopback = false;
    if (s == INVALID_SOCKET) return no_socket;
    // A connection that fails here is closed and reported as no_socket, which a caller cannot tell
    // from an empty queue.
    if (!private_to_process(s) || !make_non_blocking(s)) {
        ::closesocket(s);
        return no_socket;
    }
    from_loopback = peer.sin_family == AF_INET && (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
    return static_cast<Socket>(s);
}

Io send_some(Socket socket, const char* bytes, std::size_t size, std::size_t& sent) {
    sent = 0;
    // Winsock takes the length as an int, so one call is held to 0x40000000 bytes (1 GiB). Of a 3
    // GiB buffer at most the first GiB goes out; sent tells the caller where to go on.
    const int chunk = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
    const int n = ::send(static_cast<SOCKET>(socket), bytes, chunk, 0);
    if (n == SOCKET_ERROR) return failure_kind();
    sent = static_cast<std::size_t>(n);
    return Io::done;
}

Io receive_some(Socket socket, char* buffer, std::size_t size, std::size_t& received) {
    received = 0;
    const int chunk = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
    const int n = ::recv(static_cast<SOCKET>(socket), buffer, chunk, 0);
    if (n == SOCKET_ERROR) return failure_kind();
    // Zero bytes mean the peer's end only because the caller's buffer is not empty; a receive of
    // size 0 would look the same.
    if (n == 0) return Io::closed;
    received = static_cast<std::size_t>(n);
    return Io::done;
}

void shutdown_sending(Socket socket) { ::shutdown(static_cast<SOCKET>(socket), SD_SEND); }

int wait(std::vector<Wait>& entries, int timeout_ms) {
    std::vector<WSAPOLLFD> fds;
    for (const Wait& w : entries) {
        WSAPOLLFD p{};
        p.fd = static_cast<SOCKET>(w.socket);
        p.events = static_cast<SHORT>((w.read ? POLLRDNORM : 0) | (w.write ? POLLWRNORM : 0));
        fds.push_back(p);
    }
    const int ready = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeout_ms < 0 ? -1 : timeout_ms);
    if (ready == SOCKET_ERROR) return WSAGetLastError() == WSAEINTR ? 0 : -1;
    // Hang-up and error bits count as ready too, though they were not asked for: the caller's next
    // receive or send then finds out what happened.
    for (std::size_t k = 0; k < entries.size(); ++k) entries[k].ready = fds[k].revents != 0;
    return ready;
}

}  // namespace quorvex::renderer::net
