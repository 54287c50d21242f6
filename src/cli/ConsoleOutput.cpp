// SPDX-License-Identifier: MIT
#include "cli/ConsoleOutput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace fendrake {

bool WriteAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n > 0) {
            p += n;
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // A non-blocking descriptor inherited from the caller: wait until it takes more.
            pollfd pfd{fd, POLLOUT, 0};
            ::poll(&pfd, 1, 1000);
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace fendrake
