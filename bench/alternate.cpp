// alternate RUNS A... ::: B... [::: C...]...
// Runs the commands one after the other, RUNS rounds of each in turn, with
// stdout and stdin on /dev/null, and prints for each, in order, the median
// wall time in microseconds and the largest maximum resident set size in KiB:
//   a <median_us> <maxrss_kib>
//   b <median_us> <maxrss_kib>
// The timed rounds start each run with posix_spawn. A child started so
// shares this program's memory until it execs, and the kernel counts the
// peak of that memory in the child's maximum resident set size, which would
// put this program's whole size under every command's. So the sizes come
// from RUNS rounds more, each run started with fork, whose child copies
// only this program's anonymous memory, little in a static program.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

void to_dev_null(int fd, int flags)
{
    int null = open("/dev/null", flags);
    if (null < 0 || dup2(null, fd) < 0)
        _exit(127);
    close(null);
}

// The child's maximum resident set size in KiB; exits on a failed run.
long wait_for(pid_t pid, const char* name)
{
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "alternate: %s failed\n", name);
        std::exit(1);
    }
    return usage.ru_maxrss;
}

long rss_once(std::vector<char*>& argv)
{
    pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "alternate: cannot run %s\n", argv[0]);
        std::exit(1);
    }
    if (pid == 0) {
        to_dev_null(0, O_RDONLY);
        to_dev_null(1, O_WRONLY);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    return wait_for(pid, argv[0]);
}

double time_once(std::vector<char*>& argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "alternate: cannot run %s\n", argv[0]);
        std::exit(1);
    }
    wait_for(pid, argv[0]);
    auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double, std::micro>(end - start).count();
}

double median(std::vector<double>& micros)
{
    std::sort(micros.begin(), micros.end());
    return micros[micros.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 5) {
        std::fputs("usage: alternate RUNS A... ::: B... [::: C...]...\n", stderr);
        return 2;
    }
    int runs = std::atoi(argv[1]);
    std::vector<std::vector<char*>> commands(1);
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], ":::") == 0)
            commands.emplace_back();
        else
            commands.back().push_back(argv[i]);
    }
    for (std::vector<char*>& c : commands) {
        if (c.empty()) {
            std::fputs("alternate: empty command\n", stderr);
            return 2;
        }
        c.push_back(nullptr);
    }
    std::vector<std::vector<double>> micros(commands.size());
    for (int i = 0; i < runs; ++i)
        for (std::size_t c = 0; c < commands.size(); ++c)
            micros[c].push_back(time_once(commands[c]));
    std::vector<long> rss(commands.size());
    for (int i = 0; i < runs; ++i)
        for (std::size_t c = 0; c < commands.size(); ++c)
            rss[c] = std::max(rss[c], rss_once(commands[c]));
    for (std::size_t c = 0; c < commands.size(); ++c)
        std::printf("%c %.1f %ld\n", static_cast<char>('a' + c), median(micros[c]), rss[c]);
}
