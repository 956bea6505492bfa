// One line on standard error, in one write so that lines of different threads do not interleave.
#include <cstdio>
#include <mutex>
#include <string>

#include "sys/Process.h"

namespace sys {

// Any thread. A write to a closed stream fails quietly: the line is lost, the process goes on.
void ErrorLine(std::string_view text) {
    std::string line(text);
    if (line.empty() || line.back() != '\n') {
        line += '\n';
    }
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace sys
