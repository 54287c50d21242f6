// SPDX-License-Identifier: MIT
#include "arp/ArpHelperLoop.h"

#include <arpa/inet.h>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include <vector>

namespace fendrake {

namespace {

// A program that feeds addresses faster than they can be asked is held back through the pipe:
// input is read only while fewer than this many hosts wait.
constexpr std::size_t kMaxPending = 65536;

// Loops over partial writes and retries a write that a signal interrupted; false on any other
// error or on a write that took nothing.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

std::string Dotted(std::uint32_t address) {
    // Zero-filled, so an address inet_ntop cannot format yields an empty string rather than
    // garbage.
    char text[INET_ADDRSTRLEN] = {};
    // Addresses travel in host order everywhere else; only the socket API takes network order.
    const in_addr a{htonl(address)};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

std::string ArpAnswerLine(const ArpScanner::Answer& answer) {
    // The verdict's character value is the line's mark, since the enum's values are '+', '-' and
    // '?'.
    return std::string(1, char(answer.verdict)) + Dotted(answer.address) + '\n';
}

std::string ArpAddressLine(std::uint32_t address) { return Dotted(address) + '\n'; }

std::optional<std::uint32_t> ParseArpAddress(const std::string& text) {
    in_addr a{};
    // inet_pton takes only the four-part dotted decimal form.
    if (text.size() >= INET_ADDRSTRLEN || ::inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
    // Back to host order, as ArpScanner::add() expects.
    return ntohl(a.s_addr);
}

std::optional<ArpScanner::Answer> ParseArpAnswer(const std::string& line) {
    if (line.empty()) return std::nullopt;
    const char mark = line[0];
    if (mark != '+' && mark != '-' && mark != '?') return std::nullopt;
    const auto address = ParseArpAddress(line.substr(1));
    if (!address) return std::nullopt;
    // The cast is valid only because the mark was checked against the three verdict characters
    // above.
    return ArpScanner::Answer{*address, ArpScanner::Verdict(mark)};
}

int RunArpHelper(int in, int out, ArpScanner& scanner) {
    std::string buffer;
    bool inputOpen = true;
    std::vector<ArpScanner::Answer> answers;
    for (;;) {
        const auto now = ArpScanner::Clock::now();
        const auto wake = scanner.nextWake(now);
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
        // A descriptor of -1 makes poll skip that entry, so input stops being read once it has
        // ended or the scanner holds kMaxPending hosts.
        pollfd fds[2] = {{scanner.fd(), POLLIN, 0}, {inputOpen && scanner.pending() < kMaxPending ? in : -1, POLLIN, 0}};
        // One millisecond is added because the cast truncates: without it poll could return just
        // before the wake time and the loop would spin; a wake already passed gives a timeout of
        // 0.
        if (::poll(fds, 2, int(std::max<long long>(0, waitMs + 1))) < 0 && errno != EINTR) return 1;
        if (fds[1].revents) {
            char chunk[4096];
            const ssize_t n = ::read(in, chunk, sizeof chunk);
            // End of input (0) or a real error closes the input; an interrupted read leaves it
            // open for the next round.
            if (n <= 0 && !(n < 0 && errno == EINTR)) inputOpen = false;
            if (n > 0) buffer.append(chunk, std::size_t(n));
            std::size_t start = 0;
            // Only complete lines are taken; the unfinished tail stays in buffer for the next
            // read.
            for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
                const auto address = ParseArpAddress(buffer.substr(start, end - start));
                if (!address) return 2;  // not our program at the other end
                scanner.add(*address);
            }
            buffer.erase(0, start);
            // A dotted address fits in INET_ADDRSTRLEN bytes, so an unfinished line longer than 64
            // bytes can never become one.
            if (buffer.size() > 64) return 2;
        }
        answers.clear();
        // Runs on every wake, timeout or not, so expiries and paced sends happen without any input
        // arriving.
        scanner.pump(ArpScanner::Clock::now(), answers);
        std::string text;
        for (const ArpScanner::Answer& answer : answers) text += ArpAnswerLine(answer);
        // Answers are written in one batch per round.
        if (!text.empty() && !WriteAll(out, text)) return 0;  // the program is gone
        // The helper ends only when nothing more can arrive and every given host has been
        // answered.
        if (!inputOpen && scanner.idle()) return 0;
    }
}

}  // namespace fendrake
