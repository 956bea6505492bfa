// Process services on Linux: /proc/self/exe, the single-instance guard (an abstract Unix socket),
// standard output and error, posix_spawn, _exit.
#include "sys/Process.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sys/ExitHooks.h"

extern char** environ;

namespace sys {
namespace {

// An owned file descriptor, closed when the holder goes.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The guards this process holds: one socket each, until ReleaseSingleInstance or the process's end.
struct HeldGuards {
    std::mutex lock;
    std::vector<int> fds;
};

HeldGuards& Guards() {
    static HeldGuards guards;
    return guards;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

} // namespace

std::vector<std::u16string> CommandLineArguments(int argc, char** argv) {
    std::vector<std::u16string> arguments;
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        arguments.push_back(FromUtf8(argv[i]));
    }
    return arguments;
}

std::filesystem::path ExecutablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    return path;
}

std::filesystem::path ProgramFolder() { return ExecutablePath().parent_path(); }

// Any thread, normally the main thread at start-up. The guard is a Unix socket bound to the name in
// the abstract namespace: one per network namespace, so it is machine-wide for every user alike and
// needs no folder and no file permissions; the kernel releases it when the process dies, and there
// is nothing on disk that could lock another run out or leave it unguarded. The socket is
// close-on-exec, so a launched program does not inherit (and keep holding) it.
bool AcquireSingleInstance(std::u16string_view name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = ToUtf8(name);
    // sun_path[0] stays NUL: the abstract namespace. The name's bytes follow, cut to the room left.
    const size_t length = std::min(text.size(), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, text.data(), length);
    const auto addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        DebugOutput(std::string("single-instance guard cannot be made (") + std::strerror(errno) +
                    "); running unguarded\n");
        return true;
    }
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), addressLength) != 0) {
        if (errno == EADDRINUSE) {
            return false;
        }
        DebugOutput(std::string("single-instance guard cannot be taken (") + std::strerror(errno) +
                    "); running unguarded\n");
        return true;
    }
    HeldGuards& guards = Guards();
    std::lock_guard guard(guards.lock);
    guards.fds.push_back(fd.Release());
    return true;
}

// Any thread.
void ReleaseSingleInstance() {
    HeldGuards& guards = Guards();
    std::lock_guard guard(guards.lock);
    for (const int fd : guards.fds) {
        ::close(fd);
    }
    guards.fds.clear();
}

// The thread that prints the usage text.
void WriteToParentConsole(const std::vector<std::u16string>& parts) {
    std::fflush(stdout);
    for (const std::u16string& part : parts) {
        if (!WriteAll(STDOUT_FILENO, ToUtf8(part))) {
            return;
        }
    }
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void WriteToStandardError(std::u16string_view text) {
    std::fflush(stderr);
    WriteAll(STDERR_FILENO, ToUtf8(text));
}

bool DebugEnabled() {
    const std::optional<std::string> value = GetEnv("KESTREL_DEBUG");
    return value && *value == "1";
}

// Any thread; one fwrite per line, so lines of different threads do not interleave.
void DebugOutput(std::string_view text) {
    if (!DebugEnabled() || text.empty()) {
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

std::optional<std::string> GetEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

bool SetEnv(const char* name, const char* value) {
    if (value == nullptr) {
        return ::unsetenv(name) == 0;
    }
    return ::setenv(name, value, 1) == 0;
}

// Any thread. The child is reaped by a detached thread so it never lingers as a zombie.
bool LaunchProgram(const std::filesystem::path& program, std::u16string_view argument) {
    std::string programText = program.string();
    std::string argumentText = ToUtf8(argument);
    char* childArgv[] = {programText.data(), argumentText.data(), nullptr};

    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) {
        return false;
    }
    // The caller's thread may have signals blocked; the new program starts with none blocked.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    ::posix_spawnattr_setsigmask(&attributes, &noSignals);
    // This process ignores SIGPIPE; an ignored signal stays ignored across exec, so give it back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int result = ::posix_spawn(&pid, programText.c_str(), nullptr, &attributes, childArgv, environ);
    ::posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        return false;
    }
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

[[noreturn]] void ExitProcess(int code) {
    detail::RunExitHooks();
    std::fflush(nullptr);
    ::_exit(code);
}

} // namespace sys
