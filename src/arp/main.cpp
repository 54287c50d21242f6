// SPDX-License-Identifier: MIT
// fendrake-probe: asks hosts on the local segments by ARP for the program, which may not open
// a packet socket itself. Installed with the file capability cap_net_raw (as ping is); it
// gives the capability up as soon as its socket is open. See ArpHelperLoop.h for the protocol.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "arp/ArpHelperLoop.h"
#include "arp/ArpScanner.h"

namespace {

// Clears every capability of the process (permitted, effective, inheritable).
bool DropCapabilities() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capset, &header, data) == 0;
}

void Say(const std::string& line) {
    const std::string text = line + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
}

}  // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    fendrake::ArpScanner scanner(fendrake::ArpScanner::Config{});
    if (!scanner.open()) {
        Say(std::string("error ") + std::strerror(errno));
        return 1;
    }
    if (!DropCapabilities()) {
        Say(std::string("error dropping capabilities: ") + std::strerror(errno));
        return 1;
    }
    Say("ready");
    return fendrake::RunArpHelper(STDIN_FILENO, STDOUT_FILENO, scanner);
}
