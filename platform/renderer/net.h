// The few socket calls of the live link, on loopback only: POSIX sockets
// (net_posix.cpp) or Winsock (net_win32.cpp). Every socket is non-blocking
// and is not inherited by processes the caller starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvex::renderer::net {

#ifdef _WIN32
using Socket = std::uintptr_t;  // SOCKET
#else
using Socket = int;
#endif
inline constexpr Socket no_socket = static_cast<Socket>(-1);

// Readies the process for sockets (Winsock's start, once); false when it cannot.
bool start();

// A new TCP socket, or no_socket.
Socket open_stream();
void close(Socket socket);

// Connects to 127.0.0.1 at that port: 1 connected, 0 under way (wait for
// writable, then ask connected()), -1 refused or failed.
int connect_loopback(Socket socket, int port);
// Whether a connect under way ended connected.
bool connected(Socket socket);

// Binds to 127.0.0.1 at that port and listens. A port whose last links are
// still closing binds all the same; one another socket listens on does not.
bool listen_loopback(Socket socket, int port, int backlog);
// The port the socket is bound to, or 0.
int local_port(Socket socket);
// The next waiting connection, or no_socket when none waits; from_loopback
// tells whether its peer has a 127.x.x.x address.
Socket accept(Socket listener, bool& from_loopback);

// What one send or receive did: closed is the peer's orderly end of its
// side; a reset or any other error is failed.
enum class Io { done, would_block, closed, failed };
// Sends what the socket takes now (never raising SIGPIPE); sent holds how many.
Io send_some(Socket socket, const char* bytes, std::size_t size, std::size_t& sent);
// Receives what has arrived; closed when the peer has ended its side.
Io receive_some(Socket socket, char* buffer, std::size_t size, std::size_t& received);
void shutdown_sending(Socket socket);

// Waits until one of the sockets is ready or timeout_ms (negative: no limit)
// passed; ready is set per entry. The count of ready entries, 0 at the time
// limit or when a signal interrupted the wait, -1 on failure.
struct Wait {
    Socket socket = no_socket;
    bool read = false;
    bool write = false;
    bool ready = false;  // readable or writable as asked, or the link ended or failed
};
int wait(std::vector<Wait>& entries, int timeout_ms);

}  // namespace quorvex::renderer::net
