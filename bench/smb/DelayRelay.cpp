// SPDX-License-Identifier: MIT
// A TCP relay that holds every byte back for a fixed time in each direction, so a benchmark on
// loopback meets the waits of a real network (this kernel has no netem):
//   fendrake-delay-relay LISTEN_ADDR PORT TARGET_ADDR TARGET_PORT DELAY_US
// Serves until killed. Each connection gets two threads per direction: one reads what arrives
// and stamps it, one sends it when its time has come, so the delay adds latency, not a limit
// on throughput. Addresses must be numeric IPv4 (the benchmarks use 127.0.0.0/8 only).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    Clock::time_point due;
    std::string bytes;  // empty: the sender closed its side
};

// One direction of one connection.
class Pipe {
public:
    Pipe(int from, int to, std::chrono::microseconds delay) : from_(from), to_(to), delay_(delay) {}

    void run() {
        std::thread sender([this] { sendLoop(); });
        std::vector<char> buf(256 << 10);
        for (;;) {
            const ssize_t n = ::recv(from_, buf.data(), buf.size(), 0);
            if (n < 0 && errno == EINTR)
                continue;
            push(n > 0 ? std::string(buf.data(), std::size_t(n)) : std::string());
            if (n <= 0)
                break;
        }
        sender.join();
    }

private:
    void push(std::string bytes) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({Clock::now() + delay_, std::move(bytes)});
        }
        changed_.notify_one();
    }

    void sendLoop() {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !queue_.empty(); });
                chunk = std::move(queue_.front());
                queue_.pop_front();
            }
            std::this_thread::sleep_until(chunk.due);
            if (chunk.bytes.empty()) {
                ::shutdown(to_, SHUT_WR);
                return;
            }
            const char* p = chunk.bytes.data();
            std::size_t left = chunk.bytes.size();
            while (left > 0) {
                const ssize_t n = ::send(to_, p, left, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    ::shutdown(from_, SHUT_RD);
                    return;
                }
                p += n;
                left -= std::size_t(n);
            }
        }
    }

    const int from_;
    const int to_;
    const std::chrono::microseconds delay_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> queue_;
};

sockaddr_in address(const char* host, const char* port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(std::atoi(port)));
    if (::inet_pton(AF_INET, host, &a.sin_addr) != 1 || (ntohl(a.sin_addr.s_addr) >> 24) != 127) {
        std::fprintf(stderr, "not a loopback address: %s\n", host);
        std::exit(2);
    }
    return a;
}

void noDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void serve(int client, sockaddr_in target, std::chrono::microseconds delay) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        ::close(client);
        if (server >= 0)
            ::close(server);
        return;
    }
    noDelay(client);
    noDelay(server);
    Pipe up(client, server, delay), down(server, client, delay);
    std::thread upstream([&] { up.run(); });
    down.run();
    upstream.join();
    ::close(client);
    ::close(server);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s LISTEN_ADDR PORT TARGET_ADDR TARGET_PORT DELAY_US\n", argv[0]);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const sockaddr_in listenAt = address(argv[1], argv[2]);
    const sockaddr_in target = address(argv[3], argv[4]);
    const std::chrono::microseconds delay(std::atol(argv[5]));
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&listenAt), sizeof listenAt) != 0 ||
        ::listen(listener, 64) != 0) {
        std::perror("listen");
        return 1;
    }
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            std::perror("accept");
            return 1;
        }
        std::thread(serve, client, target, delay).detach();
    }
}
