// Process runner for end-to-end tests (Linux).
#include "tests/support/RunProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

// The parent's environment, which BuildEnvironment copies for the child.
extern char** environ;

namespace testing_support {

namespace {

std::vector<std::string> BuildEnvironment(const ProcessOptions& options) {
    // A sorted map: the child's environment ends up ordered by name, and each name appears once.
    // Entries without '=' are skipped.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) {
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    for (const std::string& name : options.unsetEnv) {
        env.erase(name);
    }
    // Overrides are applied after the removals, so a name in both `unsetEnv` and `env` is still
    // set.
    for (const auto& [name, value] : options.env) {
        env[name] = value;
    }
    // A simulated keyboard in a test is as strict as a real one unless the test says otherwise.
    if (const auto sim = env.find("KESTREL_SIM"); sim != env.end() && sim->second.find("strict=") == std::string::npos) {
        sim->second = "strict=1;" + sim->second;
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : env) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// The pointers point into `strings`, which must outlive them and stay unchanged. The trailing null
// ends the list that execve expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

// The child between fork and exec: only system calls. Its own network namespace keeps the updater's
// single-instance guard (an abstract Unix socket, one per network namespace) apart from every other
// updater that tests start at the same time, on this machine or in this test. Without the right to
// make one (not root), a user namespace of its own grants it.
[[noreturn]] void ExecChild(char** argp, char** envp, int outFd, int errFd, const char* errorFile,
                            const char* workingDirectory, int report) {
    if (::unshare(CLONE_NEWNET) != 0) {
        ::unshare(CLONE_NEWUSER | CLONE_NEWNET);
    }
    // Standard input comes from /dev/null, so the child never waits on the test's terminal.
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) {
        ::dup2(in, 0);
    }
    if (outFd >= 0) {
        ::dup2(outFd, 1);
    }
    if (errFd >= 0) {
        ::dup2(errFd, 2);
    } else if (errorFile != nullptr) {
        const int file = ::open(errorFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file >= 0) {
            ::dup2(file, 2);
        }
    }
    // A failed chdir is reported the same way as a failed exec: the errno goes down the report
    // pipe, and the child exits with 127.
    if (workingDirectory != nullptr && ::chdir(workingDirectory) != 0) {
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
        ::_exit(127);
    }
    ::execve(argp[0], argp, envp);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

int Spawn(const std::vector<std::string>& argv, const ProcessOptions& options, int outFd, int errFd) {
    // The arguments and environment are copied and turned into pointer arrays before fork, so the
    // child only makes system calls.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = BuildEnvironment(options);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    const char* errorFile = options.errorFile.empty() ? nullptr : options.errorFile.c_str();
    const char* workingDirectory = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();

    int gone[2] = {-1, -1};
    // Here both output descriptors become a pipe whose read end is already closed, so anything the
    // child writes to stdout or stderr finds no reader.
    if (options.closedOutput) {
        if (pipe2(gone, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        close(gone[0]);
        outFd = errFd = gone[1];
    }
    // The child reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork();
    if (pid == 0) {
        ExecChild(argp.data(), envp.data(), outFd, errFd, errorFile, workingDirectory, report[1]);
    }
    // The parent closes its write end. The read below then sees end of file once the child's copy
    // is closed by exec.
    close(report[1]);
    if (gone[1] >= 0) {
        close(gone[1]);
    }
    if (pid < 0) {
        close(report[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": fork failed");
    }
    int error = 0;
    ssize_t got = 0;
    // The read is retried when a signal interrupts it.
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    // A full int means chdir or exec failed. The child, which has exited with 127, is reaped
    // before the exception is thrown.
    if (got == static_cast<ssize_t>(sizeof error)) {
        int status = 0;
        waitpid(pid, &status, 0);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
    return pid;
}

int DecodeStatus(int status) {
    // A normal exit gives its exit code. Any other end, such as death by a signal, gives -1.
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return -1;
}

// A pseudo-terminal in raw mode: [0] the master to read, [1] the slave for the child.
void OpenTerminal(int fds[2]) {
    // With O_NOCTTY, the terminal does not become the test process's controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (slave < 0 || tcgetattr(slave, &mode) != 0) {
        throw std::runtime_error("cannot open the pseudo-terminal's slave");
    }
    // Raw mode turns off echo and line processing, so the child's bytes arrive unchanged.
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    fds[0] = master;
    fds[1] = slave;
}

} // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (options.errOnTerminal) {
        OpenTerminal(errPipe);
    } else if (pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Spawn hands the write ends to the child. The parent then closes its own copies, so each
    // stream reaches end of file once the child's side closes.
    const int pid = Spawn(argv, options, outPipe[1], errPipe[1]);
    close(outPipe[1]);
    close(errPipe[1]);

    ProcessResult result;
    // The timeout is stretched by kSlowdown.
    const auto deadline = std::chrono::steady_clock::now() + options.timeout * kSlowdown;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        // At the deadline the child is killed and reading stops, but the output read so far is
        // kept.
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        // The poll waits no longer than the time left before the deadline.
        const int n = poll(fds, 2, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR also lead to a read. A read of 0 or less, whether end of file or
            // an error such as a pseudo-terminal master gives after its slave closes, closes that
            // stream.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // After a timeout some descriptors are still open and are closed here.
    for (pollfd& f : fds) {
        if (f.fd >= 0) {
            close(f.fd);
        }
    }
    int status = 0;
    // The child is always reaped, retrying when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A timed-out run reports -1, whatever the killed child's status was.
    result.exitCode = result.timedOut ? -1 : DecodeStatus(status);
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
    : m_pid(Spawn(argv, options, -1, -1)) {}

BackgroundProcess::~BackgroundProcess() { Stop(); }

// The exit code is recorded once, so later calls return false without waiting again. WNOHANG
// checks without blocking and reaps an exited child.
bool BackgroundProcess::Running() {
    if (m_exit || m_pid < 0) {
        return false;
    }
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_exit = DecodeStatus(status);
        return false;
    }
    return true;
}

// A signal is sent only while the child is still running.
bool BackgroundProcess::Signal(int signal) { return Running() && kill(m_pid, signal) == 0; }

// Running is polled every 10 ms. At the deadline the result is nullopt, and the process is left
// running.
std::optional<int> BackgroundProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout * kSlowdown;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        usleep(10000);
    }
    return m_exit;
}

// Only a child that is still running is killed and reaped, and that case is recorded as exit -1.
void BackgroundProcess::Stop() {
    if (Running()) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_exit = -1;
    }
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place and creates the directory with mode 0700.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports failures through `ignored` instead of throwing from the
    // destructor.
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace testing_support
