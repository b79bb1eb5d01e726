// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/accesschild.h"

#include <cerrno>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the reader program as a child with limits and gathers its output. Arguments and
// environment are laid out first, then three pipes are made: standard output, standard error, and
// a status pipe that reports a failed exec. The parent drains the first two until both end or a
// limit makes it kill the child. It then reaps the child and turns the wait status and processor
// time into one Ending.
extern char** environ;

namespace store::access {

namespace {

// Bytes of standard error kept; what follows is still read and dropped, so a talkative child never
// blocks on a full pipe.
constexpr std::size_t errorKept = 16384;

bool isExecutable(const std::string& path)
{
    struct stat st;
    // The regular-file test matters because a directory can pass X_OK too.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string programFolder()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    // readlink() adds no terminating zero, so the length comes from its result.
    const std::string exe(buffer, static_cast<std::size_t>(n));
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// Address-space limits and the sanitizers' shadow memory do not mix: a sanitized build
// bounds the reader's resident memory through the sanitizer instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

} // namespace

std::string readerProgram()
{
    const std::string folder = programFolder();
    if (!folder.empty()) {
        const std::string installed = folder + "/" QUELVAR_ACCESS_READER_RELATIVE "/quelvar-access-reader";
        if (isExecutable(installed))
            return installed;
    }
    const std::string built = QUELVAR_ACCESS_READER_BUILT;
    return isExecutable(built) ? built : std::string();
}

ReaderRun runReader(const std::vector<std::string>& arguments, const ReaderLimits& limits)
{
    ReaderRun run;
    const std::string program = readerProgram();
    if (program.empty())
        return run;

    // Everything the child needs is made before fork(): after it, only calls that are
    // safe in a copy of a threaded process.
    std::vector<std::string> args{program};
    // argv points into these strings, so args must not change once the pointers are taken.
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (!sanitized || std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
            env.emplace_back(*e);
    if (sanitized) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        // The limit goes last, after the user's own options, and in megabytes: 256 << 20 bytes
        // gives 256.
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : std::string())
                      + "hard_rss_limit_mb=" + std::to_string(limits.memoryBytes >> 20));
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2], status[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return run;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]), ::close(out[1]);
        return run;
    }
    if (::pipe2(status, O_CLOEXEC) != 0) {
        ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
        return run;
    }
    const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl() took effect; then no death signal would come, so
        // the child leaves by itself.
        if (::getppid() != parent)
            ::_exit(127);
        // A crash leaves no core file beside the user's; the reader writes no file.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        ::setrlimit(RLIMIT_FSIZE, &none);
        // The soft limit raises SIGXCPU; a child that survives it gets SIGKILL two seconds later.
        const rlimit cpu{limits.cpuSeconds, limits.cpuSeconds + 2};
        ::setrlimit(RLIMIT_CPU, &cpu);
        if (!sanitized) {
            const rlimit memory{limits.memoryBytes, limits.memoryBytes};
            ::setrlimit(RLIMIT_AS, &memory);
        }
        // Ignored signals stay ignored across an exec, and so does the signal mask; both are reset
        // so that limits and crashes end the reader.
        for (int s : {SIGPIPE, SIGXCPU, SIGXFSZ, SIGSEGV, SIGABRT, SIGBUS, SIGTRAP, SIGILL, SIGFPE})
            ::signal(s, SIG_DFL);
        sigset_t all;
        sigemptyset(&all);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        // dup2() clears close-on-exec on the copies, so only descriptors 0, 1 and 2 of these reach
        // the reader.
        if (devnull < 0 || ::dup2(devnull, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0)
            ::_exit(127);
        ::execve(program.c_str(), argv.data(), envp.data());
        const int failure = errno;
        (void)!::write(status[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(status[1]);
    if (devnull >= 0)
        ::close(devnull);
    if (pid < 0) {
        ::close(out[0]), ::close(err[0]), ::close(status[0]);
        return run;
    }

    // The status pipe closes at the exec; bytes on it are the exec's errno.
    int failure = 0;
    // The parent's write ends had to be closed first, or this read would never see the end of the
    // pipe.
    ssize_t got;
    do
        got = ::read(status[0], &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    ::close(status[0]);
    const bool started = got == 0;

    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    bool stopped = false;
    // The reason is recorded before the kill, and the loop ends; the child is still reaped below.
    auto stop = [&](ReaderRun::Ending why) {
        run.ending = why;
        stopped = true;
        ::kill(pid, SIGKILL);
    };
    char buffer[65536];
    while (started && !stopped && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
        // The wait restarts whenever either pipe has something to read, so this bounds silence,
        // not the whole run. 120 s gives 120000 ms.
        const int ready = ::poll(fds, 2, limits.silentSeconds * 1000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            stop(ReaderRun::Ending::Silent);
            break;
        }
        if (ready < 0) {
            stop(ReaderRun::Ending::Signalled);
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(fds[k].fd);
                // poll() skips negative descriptors, so the other pipe can go on alone.
                fds[k].fd = -1;
                continue;
            }
            const auto size = static_cast<std::size_t>(n);
            if (k == 1) {
                if (run.err.size() < errorKept)
                    run.err.append(buffer, std::min(size, errorKept - run.err.size()));
            } else if (run.out.size() + size > limits.outputBytes) {
                // The block that would pass the limit is dropped whole; output of exactly
                // outputBytes is accepted.
                stop(ReaderRun::Ending::OutputLimit);
                break;
            } else {
                run.out.append(buffer, size);
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0)
            ::close(p.fd);

    // Reaped on every path after a successful fork, so no zombie remains; wait4() also gives this
    // child's own processor time.
    int wstatus = 0;
    rusage usage{};
    pid_t waited;
    do
        waited = ::wait4(pid, &wstatus, 0, &usage);
    while (waited < 0 && errno == EINTR);
    if (!started || waited != pid) {
        run.ending = ReaderRun::Ending::NotStarted;
        return run;
    }
    // The ending set by stop() stands, whatever the wait status says.
    if (stopped)
        return run;
    if (WIFEXITED(wstatus)) {
        run.ending = ReaderRun::Ending::Exited;
        run.exitCode = WEXITSTATUS(wstatus);
        return run;
    }
    run.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    // SIGKILL alone does not tell who sent it. With a limit of 30, a child killed after 20 s user
    // and 10 s system time counts as CpuLimit; one killed after 5 s counts as Signalled.
    const auto cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
    run.ending = run.signal == SIGXCPU || (run.signal == SIGKILL && cpu >= static_cast<long>(limits.cpuSeconds))
        ? ReaderRun::Ending::CpuLimit
        : ReaderRun::Ending::Signalled;
    return run;
}

} // namespace store::access
