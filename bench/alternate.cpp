// alternate RUNS A... ::: B... [::: C...]...
// Runs the commands one after the other, RUNS rounds of each in turn, with
// stdout and stdin on /dev/null, and prints for each, in order, the median
// wall time in microseconds and the largest maximum resident set size in KiB:
//   a <median_us> <maxrss_kib>
//   b <median_us> <maxrss_kib>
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

struct sample {
    double micros;
    long maxrss_kib;
};

sample run_once(std::vector<char*>& argv)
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
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "alternate: %s failed\n", argv[0]);
        std::exit(1);
    }
    return {std::chrono::duration<double, std::micro>(end - start).count(), usage.ru_maxrss};
}

void report(char name, std::vector<sample>& samples)
{
    std::sort(samples.begin(), samples.end(), [](const sample& x, const sample& y) { return x.micros < y.micros; });
    long rss = 0;
    for (const sample& s : samples)
        rss = std::max(rss, s.maxrss_kib);
    std::printf("%c %.1f %ld\n", name, samples[samples.size() / 2].micros, rss);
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
    std::vector<std::vector<sample>> samples(commands.size());
    for (int i = 0; i < runs; ++i)
        for (std::size_t c = 0; c < commands.size(); ++c)
            samples[c].push_back(run_once(commands[c]));
    for (std::size_t c = 0; c < commands.size(); ++c)
        report(static_cast<char>('a' + c), samples[c]);
}
