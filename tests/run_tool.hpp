// Runs the real normlist binary and captures everything it does: the one
// built beside the tests, or another given with what runs it, such as a
// Windows build under wine or a build for another processor under qemu.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace run {

struct result {
    int status = -1; // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// What the tests run, read when they run, so that one build of them checks
// binaries built anywhere: NORMLIST_TEST_BINARY names the binary, and
// NORMLIST_TEST_LAUNCHER the program that runs it, such as wine or qemu-user.
// Without them, the binary built beside the tests runs directly.
inline std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

// Relative paths are taken from the source folder.
inline std::string in_source_dir(const std::string& path)
{
    return path.front() == '/' ? path : std::string(SOURCE_DIR) + "/" + path;
}

inline const std::string binary = [] {
    std::string path = environment("NORMLIST_TEST_BINARY");
    return path.empty() ? std::string(NORMLIST_BINARY) : in_source_dir(path);
}();

// A bare name is looked up in PATH.
inline const std::string launcher = [] {
    std::string program = environment("NORMLIST_TEST_LAUNCHER");
    return program.find('/') == std::string::npos ? program : in_source_dir(program);
}();

// The launcher that makes a system call on stdout fail (tests/fail_syscall.cpp),
// or empty where there is none.
inline const std::string fail_syscall = NORMLIST_FAIL_SYSCALL;

// A Windows executable starts with "MZ".
inline bool binary_is_windows()
{
    static const bool windows = [] {
        char magic[2] = {};
        std::ifstream(binary, std::ios::binary).read(magic, 2);
        return magic[0] == 'M' && magic[1] == 'Z';
    }();
    return windows;
}

// A little-endian ELF binary for 64-bit x86-64 (ELFCLASS64, e_machine 62)
// or 32-bit i386 (ELFCLASS32, e_machine 3), the two whose system calls
// fail_syscall knows. x32 is ELFCLASS32 with machine 62; its calls fail.
inline bool is_x86(const std::string& path)
{
    unsigned char header[20] = {};
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(header), sizeof header);
    unsigned elf_class = header[4];
    unsigned machine = unsigned{header[18]} | unsigned{header[19]} << 8;
    return std::memcmp(header, "\x7f" "ELF", 4) == 0 && header[5] == 1 &&
           ((elf_class == 2 && machine == 62) || (elf_class == 1 && machine == 3));
}

inline bool binary_is_x86()
{
    static const bool x86 = is_x86(binary);
    return x86;
}

// The launcher's own file, looked up in PATH as posix_spawnp does, or empty.
inline std::string launcher_file()
{
    if (launcher.find('/') != std::string::npos)
        return launcher;
    std::string path = environment("PATH");
    for (std::size_t at = 0, end; at <= path.size(); at = end + 1) {
        end = std::min(path.find(':', at), path.size());
        std::string candidate = path.substr(at, end - at) + "/" + launcher;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// Windows text output ends its lines in "\r\n"; read as "\n", that compares
// with the same golden text as everywhere. A bare "\n" there would mean
// stdout lost its text mode, so it is marked rather than let pass.
inline std::string from_windows_text(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += "<bare LF>";
        out += text[i];
    }
    return out;
}

// A fresh folder for one test's files.
inline std::string temp_dir()
{
    std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/normlist-test.XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Where the child's standard output goes; reader_gone is a pipe whose read
// end is closed before the child starts; descriptor is options::out_fd.
enum class out_to { file, dev_full, closed, reader_gone, descriptor };

// What the parent leaves the child for SIGPIPE: exec keeps an ignored
// disposition and a blocked signal.
enum class sigpipe_as { default_action, ignored, blocked };

// Calls of one kind on stdout, "write" (write, writev, pwrite64, pwritev,
// pwritev2) or "close" (close, close_range), that fail with errno error
// without running, through fail_syscall: every one, or only the nth,
// counted from 1.
struct fault {
    const char* call = nullptr;
    int error = 0;
    unsigned nth = 0; // 0 for every one
};

struct options {
    out_to out = out_to::file;
    int in_fd = -1;  // standard input; /dev/null when -1
    int out_fd = -1; // standard output, for out_to::descriptor
    sigpipe_as sigpipe = sigpipe_as::default_action;
    // Other signals that the parent leaves blocked, or ignored; the child
    // gets every other at its default action.
    std::vector<int> blocked = {};
    std::vector<int> ignored = {};
    bool err_to_out = false; // stderr on stdout's descriptor, as with 2>&1
    // Without the powers that let root open any file, so that a file's
    // permissions bind the child as they bind any user.
    bool unprivileged = false;
    std::vector<fault> fail = {}; // where two fit one call, the first decides
};

// Sanitizer reports get statuses the tool never uses, so a memory error can
// never pass for one of its own failures. Where ASan and UBSan share one
// runtime, the options read last, UBSan's, set the status of both: 98.
//
// wine, which runs a Windows binary, can itself fail to start, now and then
// under load ("failed to map the shared user data"), with the status 1 of
// the tool's own failures. Its loader's trace says when it has loaded the
// binary, which tells the two apart; all other debug output stays off.
inline std::vector<std::string> child_environment()
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string var = *e;
        if (var.rfind("ASAN_OPTIONS=", 0) != 0 && var.rfind("UBSAN_OPTIONS=", 0) != 0 &&
            var.rfind("WINEDEBUG=", 0) != 0)
            env.push_back(var);
    }
    env.emplace_back("ASAN_OPTIONS=exitcode=99:detect_leaks=1");
    env.emplace_back("UBSAN_OPTIONS=exitcode=98:halt_on_error=1:print_stacktrace=1");
    env.emplace_back("WINEDEBUG=-all,+loaddll");
    return env;
}

// The lines that wine writes itself, its debug channels' ("0024:trace:...")
// and its own messages ("wine: ..."), taken out of text; the tool writes no
// such line. Says whether one of them reports the binary loaded.
inline bool take_out_wine_lines(std::string& text)
{
    std::string name = binary.substr(binary.rfind('/') + 1);
    std::string kept;
    bool loaded = false;
    for (std::size_t at = 0, end; at < text.size(); at = end) {
        end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        std::size_t colon = line.find(':');
        bool channel = colon != std::string::npos && colon > 0 &&
                       line.find_first_not_of("0123456789abcdef") == colon &&
                       (line.compare(colon, 7, ":trace:") == 0 || line.compare(colon, 5, ":err:") == 0 ||
                        line.compare(colon, 6, ":warn:") == 0 || line.compare(colon, 7, ":fixme:") == 0);
        if (channel || line.rfind("wine: ", 0) == 0 || line.rfind("wine client error", 0) == 0) {
            loaded = loaded || (line.find(":trace:loaddll:") != std::string::npos &&
                                line.find("\\" + name + "\" at ") != std::string::npos);
            continue;
        }
        kept += line;
    }
    text = kept;
    return loaded;
}

// A child started, and the folder of the files that hold its stdout and
// stderr.
struct started {
    pid_t pid = -1;
    std::string dir;
};

inline started start(const std::vector<std::string>& args, const options& opt)
{
    std::string dir = temp_dir();
    std::string out_path = dir + "/stdout", err_path = dir + "/stderr";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_fds[2] = {-1, -1};
    if (opt.in_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, opt.in_fd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    switch (opt.out) {
    case out_to::file:
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        break;
    case out_to::dev_full:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
    case out_to::closed:
        posix_spawn_file_actions_addclose(&actions, 1);
        break;
    case out_to::reader_gone:
        if (pipe(pipe_fds) != 0)
            throw std::runtime_error("pipe failed");
        close(pipe_fds[0]);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
        break;
    case out_to::descriptor:
        posix_spawn_file_actions_adddup2(&actions, opt.out_fd, 1);
        break;
    }
    if (opt.err_to_out)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    // The test runner may block or ignore signals, SIGPIPE among them; the
    // child gets only what was asked.
    std::vector<int> blocked = opt.blocked, ignored = opt.ignored;
    if (opt.sigpipe == sigpipe_as::blocked)
        blocked.push_back(SIGPIPE);
    if (opt.sigpipe == sigpipe_as::ignored)
        ignored.push_back(SIGPIPE);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t mask, defaults;
    sigemptyset(&mask);
    for (int number : blocked)
        sigaddset(&mask, number);
    posix_spawnattr_setsigmask(&attr, &mask);
    // Every other signal gets its default action; an ignored one can reach
    // the child only as the parent's own disposition.
    sigfillset(&defaults);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    std::vector<struct sigaction> saved(ignored.size());
    for (std::size_t i = 0; i < ignored.size(); ++i) {
        sigdelset(&defaults, ignored[i]);
        sigaction(ignored[i], &ignore, &saved[i]);
    }
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_strings{binary};
    if (!launcher.empty())
        argv_strings.insert(argv_strings.begin(), launcher);
    if (!opt.fail.empty()) {
        std::vector<std::string> rules{fail_syscall};
        for (const fault& f : opt.fail) {
            std::string& rule = rules.emplace_back(f.call);
            if (f.nth != 0)
                rule.append("@").append(std::to_string(f.nth));
            rule.append("=").append(std::to_string(f.error));
        }
        rules.emplace_back("--");
        // fail_syscall runs the launcher, qemu-user, which makes one call of
        // this machine for each of the tool's.
        argv_strings.insert(argv_strings.begin(), rules.begin(), rules.end());
    }
    if (opt.unprivileged && geteuid() == 0)
        argv_strings.insert(argv_strings.begin(), {"/usr/bin/setpriv", "--bounding-set=-all", "--inh-caps=-all"});
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argv_strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings = child_environment();
    std::vector<char*> envp;
    for (std::string& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    for (std::size_t i = ignored.size(); i-- > 0;)
        sigaction(ignored[i], &saved[i], nullptr);
    if (pipe_fds[1] >= 0)
        close(pipe_fds[1]);
    if (rc != 0)
        throw std::runtime_error("cannot start " + argv_strings[0]);
    return {pid, dir};
}

// Waits for the child to end and collects what it did.
inline result finish(const started& child)
{
    int wstatus = 0;
    waitpid(child.pid, &wstatus, 0);
    std::string out_path = child.dir + "/stdout", err_path = child.dir + "/stderr";
    result r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    rmdir(child.dir.c_str());
    return r;
}

inline result run_once(const std::vector<std::string>& args, const options& opt)
{
    return finish(start(args, opt));
}

// Runs the binary once, or for a Windows binary that wine failed to start,
// twice; a run in which the tool itself started is never made again.
inline result tool(const std::vector<std::string>& args, const options& opt = {})
{
    result r = run_once(args, opt);
    if (!binary_is_windows())
        return r;
    // Its debug output shares stderr's descriptor, which may be stdout's.
    auto take_out = [](result& run) {
        bool loaded = take_out_wine_lines(run.err);
        return take_out_wine_lines(run.out) || loaded;
    };
    if (!take_out(r)) {
        std::fprintf(stderr, "wine did not load %s; running it again\n", binary.c_str());
        r = run_once(args, opt);
        take_out(r);
    }
    r.out = from_windows_text(r.out);
    r.err = from_windows_text(r.err);
    return r;
}

} // namespace run
