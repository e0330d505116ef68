// The Windows renderer as the system sees it: started with CreateProcessW, it
// listens on the loopback address only, as on POSIX.
#include "renderer_installation.h"

#include "os/os.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <string>
#include <vector>

namespace {

// The local addresses that listen on the TCP port, as dotted text.
std::vector<std::string> listeners_on(int port) {
    ULONG size = 0;
    // Without a buffer the call only stores the needed size, which then sets the length of the
    // buffer.
    GetTcpTable(nullptr, &size, FALSE);
    std::vector<char> buffer(size);
    auto* table = reinterpret_cast<MIB_TCPTABLE*>(buffer.data());
    std::vector<std::string> out;
    // If the table has outgrown the buffer in the meantime, the list stays empty and the caller's
    // comparison fails.
    if (GetTcpTable(table, &size, FALSE) != NO_ERROR) return out;
    for (DWORD k = 0; k < table->dwNumEntries; ++k) {
        const MIB_TCPROW& row = table->table[k];
        // The port is kept in network byte order: 8080 is stored as 0x901F and swapped to 0x1F90.
        if (row.dwState != MIB_TCP_STATE_LISTEN || ntohs(static_cast<u_short>(row.dwLocalPort)) != port) continue;
        const unsigned a = ntohl(row.dwLocalAddr);
        out.push_back(std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
                      std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255));
    }
    return out;
}

TEST(RendererWindows, ListensOnLoopbackOnly) {
    testreg::TestRegistry registry;
    const fixture::Installation installed = fixture::install_renderer(registry, RENDERER_PATH, LIVE_LIBRARY_PATH);
    // Set before the start so that the new process can inherit it.
    testreg::set_env("QUORVEX_RENDERER_IDLE_MS", "30000");
    ASSERT_TRUE(tav::os::start_process(installed.bin_name.wstring()));
    // The start yields no process id here, so the renderer is found by its announcement.
    ASSERT_TRUE(fixture::eventually([&] { return fixture::running_in(installed.resources).size() == 1; }, 20000));
    const int port = fixture::running_in(installed.resources)[0].livelink_port;
    EXPECT_EQ(listeners_on(port), std::vector<std::string>{"127.0.0.1"});
    // Must come before the check below, which expects an empty folder.
    fixture::stop_all(installed.resources);
    EXPECT_TRUE(fixture::running_in(installed.resources).empty()) << "a renderer was left running";
    testreg::set_env("QUORVEX_RENDERER_IDLE_MS", "");
}

}  // namespace
