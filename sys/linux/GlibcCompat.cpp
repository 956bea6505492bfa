// The few C library functions that would make the portable Linux build need a glibc newer than
// 2.34, each replaced by one that older ones can serve. The portable build links with
// -Wl,--wrap=NAME for each (cmake/Portable.cmake), so every call to NAME, in our code and in the
// static libraries the file carries (libgcc's unwinder, libstdc++, expat), comes here instead.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Fills `bytes` from the kernel's random source; getrandom since Linux 3.17, /dev/urandom before.
void FillRandom(unsigned char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t got = ::getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    if (size == 0) {
        return;
    }
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    while (fd >= 0 && size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    if (size > 0) {
        std::abort(); // as glibc's own arc4random does when there is no randomness at all
    }
}

struct FindRequest {
    uintptr_t pc = 0;
    dl_find_object* result = nullptr;
};

// dl_iterate_phdr callback: fills the request's result from the loaded object that holds pc.
int FindObjectOfPc(dl_phdr_info* info, size_t /*size*/, void* data) {
    auto& request = *static_cast<FindRequest*>(data);
    uintptr_t start = UINTPTR_MAX;
    uintptr_t end = 0;
    uintptr_t ehFrame = 0;
    bool holdsPc = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        const uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        if (header.p_type == PT_LOAD) {
            start = std::min(start, begin);
            end = std::max(end, begin + header.p_memsz);
            holdsPc = holdsPc || (request.pc >= begin && request.pc - begin < header.p_memsz);
        } else if (header.p_type == PT_GNU_EH_FRAME) {
            ehFrame = begin;
        }
    }
    if (!holdsPc) {
        return 0;
    }
    *request.result = dl_find_object{};
    request.result->dlfo_map_start = reinterpret_cast<void*>(start);
    request.result->dlfo_map_end = reinterpret_cast<void*>(end);
    request.result->dlfo_eh_frame = reinterpret_cast<void*>(ehFrame);
    return 1;
}

} // namespace

extern "C" {

// glibc 2.35 gave hypotf a new symbol version. Squares of floats cannot overflow a double.
float __wrap_hypotf(float x, float y) {
    if (std::isinf(x) || std::isinf(y)) {
        return HUGE_VALF;
    }
    const double dx = x;
    const double dy = y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// glibc 2.36; expat seeds its hash tables with it, libstdc++'s random_device may read it.
void __wrap_arc4random_buf(void* buffer, size_t size) { FillRandom(static_cast<unsigned char*>(buffer), size); }

uint32_t __wrap_arc4random() {
    uint32_t value = 0;
    FillRandom(reinterpret_cast<unsigned char*>(&value), sizeof value);
    return value;
}

// glibc 2.35; libgcc's unwinder finds a function's unwind table with it when an exception is
// thrown. Older glibc versions are searched with dl_iterate_phdr, as libgcc did before that.
int __wrap__dl_find_object(void* pc, dl_find_object* result) {
    FindRequest request{reinterpret_cast<uintptr_t>(pc), result};
    return ::dl_iterate_phdr(&FindObjectOfPc, &request) != 0 ? 0 : -1;
}

} // extern "C"
