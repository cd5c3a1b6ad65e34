#include "shell/output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/failure.hpp"

namespace orvalen {
namespace {

Failure output_failure(int error) {
    return Failure(std::string("cannot write to standard output: ") + std::strerror(error));
}

}  // namespace

void hold_standard_streams() {
    // Held open for reading only: a write to a held standard output or error then fails with
    // EBADF, as it would on the closed descriptor. Going up from 0, the lowest free descriptor
    // is the closed one itself.
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            open("/dev/null", O_RDONLY);
        }
    }
}

void print_line(const std::string& line) {
    errno = 0;
    if (std::fputs(line.c_str(), stdout) < 0 || std::fputc('\n', stdout) == EOF ||
        std::fflush(stdout) != 0) {
        const int error = errno != 0 ? errno : EIO;
        std::clearerr(stdout);
        throw output_failure(error);
    }
}

void finish_standard_output() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        throw output_failure(errno != 0 ? errno : EIO);
    }
}

}  // namespace orvalen
