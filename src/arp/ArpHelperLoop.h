// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "arp/ArpScanner.h"

namespace fendrake {

// The line protocol between the program and its ARP helper (fendrake-probe), over a pipe
// each way:
//   helper -> program, first: "ready" once the packet socket is open, or "error <text>" (and
//             the helper ends)
//   program -> helper: one IPv4 address per line, dotted ("10.0.0.7")
//   helper -> program: one line per address decided: '+' online, '-' offline, '?' not on a
//             local ARP segment, then the dotted address ("+10.0.0.7")
// The helper ends when its input ends and every address it was given is decided.
std::string ArpAnswerLine(const ArpScanner::Answer& answer);
std::string ArpAddressLine(std::uint32_t address);
// Parses a line (without its newline) in either direction's address form; an answer line
// gives its verdict as well.
std::optional<std::uint32_t> ParseArpAddress(const std::string& text);
std::optional<ArpScanner::Answer> ParseArpAnswer(const std::string& line);

// The helper's loop on the given descriptors. Returns the process exit code.
int RunArpHelper(int in, int out, ArpScanner& scanner);

}  // namespace fendrake
