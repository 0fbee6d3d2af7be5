// The real binary over a table of cases: exit status, stdout and stderr are
// compared exactly.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "fixtures/listing_model.hpp"
#include "fixtures/norm_builder.hpp"
#include "listing/norm_table.hpp"
#include "tests/run_tool.hpp"

namespace {

struct cli_case {
    const char* name;
    std::optional<norm::bytes> input; // written to {path}; without it {path} names no file
    std::vector<std::string> args;    // {path} and {dir} are filled in
    std::string out;
    std::string err;
    int status;
    run::options opt = {};
    std::string file = "table.norm"; // the name in {path}
};

std::string repeat(const std::string& s, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string fill_in(std::string s, const std::string& dir, const std::string& path)
{
    for (auto [key, value] : {std::pair<std::string, std::string>{"{path}", path}, {"{dir}", dir}})
        for (std::size_t at; (at = s.find(key)) != std::string::npos;)
            s.replace(at, key.size(), value);
    return s;
}

const std::string worked_listing = " 10: S1  door_close(T,16,0,0,0)\n"
                                   " 11: S1M door_open(T,16,0,0,0)\n";
const std::string zero_line = "  0: W1  (0,0,0,0,0)\n";
const std::string past_image = "normlist: {path}: table runs past the first 10240 bytes\n";

using norm::ENTRIES_BEFORE_LAST_HEADER;
using norm::long_range;

// The lines of norm::long_range.
std::string long_listing(std::size_t lines)
{
    std::string out;
    char line[64];
    for (std::size_t k = 0; k < lines; ++k) {
        std::snprintf(line, sizeof line, "%3zu: WR  door_open(1,2,3,4,5)\n", k);
        out += line;
    }
    return out;
}

// The lines of norm::widest(): more than 16 bits can count.
std::string widest_listing()
{
    std::string out;
    char line[80];
    for (std::size_t k = 65536 - MAX_ENTRIES; k <= 65535; ++k) {
        std::snprintf(line, sizeof line, "%zu: W1M ceiling_crushraiseandstaysila(255,255,255,255,255)\n", k);
        out += line;
    }
    return out;
}
static_assert(MAX_ENTRIES * MAX_LINE_SIZE > 65536);

// The listing of a file as the plain model has it.
std::string model_listing(const norm::bytes& file)
{
    norm::bytes image = norm::padded(file, IMAGE_SIZE);
    return norm::model_walk(reinterpret_cast<const unsigned char*>(image.data())).out;
}

// What the first write of a listing carries: whole lines, as long as a
// longest line (62 bytes) still fits in what is left of the 8 KiB output
// buffer.
std::string first_output_buffer(const std::string& listing)
{
    constexpr std::size_t buffer = 8 * 1024, longest_line = 62;
    std::size_t size = 0;
    while (buffer - size >= longest_line)
        size = listing.find('\n', size) + 1;
    return listing.substr(0, size);
}

// Longer than any buffer stdio gives stdout, and than any name open() takes.
const std::string long_path = "{dir}/" + std::string(9000, 'x');

const std::string no_space = "normlist: write error: No space left on device\n";
const std::string io_error = "normlist: write error: Input/output error\n";
const std::string bad_descriptor = "normlist: write error: Bad file descriptor\n";

run::options to(run::out_to out) { return {.out = out}; }
run::options reader_gone(run::sigpipe_as sigpipe) { return {.out = run::out_to::reader_gone, .sigpipe = sigpipe}; }
run::options failing(std::vector<run::fault> faults, run::out_to out = run::out_to::file)
{
    return {.out = out, .fail = std::move(faults)};
}
run::options failing(const char* call, int error, run::out_to out = run::out_to::file)
{
    return failing({{call, error}}, out);
}

// A table of nothing but a range count: zero range headers, each the range
// from 0 to 0 with one zero entry, as far as the image goes.
constexpr std::size_t ZERO_RANGES_IN_IMAGE = (IMAGE_SIZE - TABLE_HEADER_SIZE) / (RANGE_HEADER_SIZE + ENTRY_SIZE);

const norm::bytes backward_after_two =
    norm::table({norm::range(10, 11, {{0x22, 10, {0, 16, 0, 0, 0}}, {0x32, 11, {0, 16, 0, 0, 0}}}), norm::range(5, 3),
                 norm::range(1, 1, {{}})});
const std::string backward = "normlist: {path}: range 5 to 3 runs backwards\n";

const std::vector<cli_case> cases = {
    {"worked example", norm::worked_example(), {"{path}"}, worked_listing, "", 0},
    {"file that may only be read", norm::worked_example(), {"{path}"}, worked_listing, "", 0, {.unprivileged = true}},
    {"arguments after the first are ignored", norm::worked_example(), {"{path}", "x", "-v"}, worked_listing, "", 0},
    {"no path", std::nullopt, {}, "", "usage: normlist FILE\n", 2},
    {"missing file, path printed verbatim", std::nullopt, {"{dir}/100%s %n.norm"},
     "{dir}/100%s %n.norm: file not found\n", "", 1},
    {"path longer than any buffer", std::nullopt, {long_path}, long_path + ": file not found\n", "", 1},
    // Past Windows' MAX_PATH of 260 characters, in folders.
    {"path longer than 260 characters", norm::worked_example(), {"{path}"}, worked_listing, "", 0, {},
     std::string(150, 'd') + "/" + std::string(150, 'f') + ".norm"},
    {"directory cannot be read", std::nullopt, {"{dir}"}, "{dir}: file not found\n", "", 1},
    // No single legacy code page holds these three; a non-BMP one is two
    // UTF-16 units.
    {"file name outside every legacy code page", norm::worked_example(), {"{path}"}, worked_listing, "", 0, {},
     "表ü𝄞.norm"},
    {"missing file of such a name, printed as given", std::nullopt, {"{dir}/表ü𝄞 missing.norm"},
     "{dir}/表ü𝄞 missing.norm: file not found\n", "", 1},
    {"empty file", norm::bytes{}, {"{path}"}, "", "", 0},
    {"magic is case-sensitive", "norm" + norm::worked_example().substr(4), {"{path}"}, "", "", 0},
    {"magic that sorts below NORM", "NORA" + norm::worked_example().substr(4), {"{path}"}, "", "", 0},
    {"shorter than the magic", norm::bytes("NOR"), {"{path}"}, "", "", 0},
    {"no ranges", norm::header(0) + norm::range(1, 1, {{}}), {"{path}"}, "", "", 0},
    {"empty range is followed directly by the next header",
     norm::table({norm::range(5, 4), norm::range(7, 7, {{0x13, 21, {0, 0, 0, 0, 1}}})}), {"{path}"},
     "  7: SRM floor_lowertolowest(0,0,0,0,1)\n", "", 0},
    {"zero range header beyond a short file", norm::header(1), {"{path}"}, zero_line, "", 0},
    {"more ranges claimed than the file holds", norm::header(3) + norm::range(10, 11, {{0x22, 10, {0, 16, 0, 0, 0}}}),
     {"{path}"}, " 10: S1  door_close(T,16,0,0,0)\n 11: W1  (0,0,0,0,0)\n" + zero_line + zero_line, "", 0},
    {"ranges in file order, repeats listed twice",
     norm::table({norm::range(300, 300, {{}}), norm::range(2, 2, {{}}), norm::range(300, 300, {{}})}), {"{path}"},
     "300: W1  (0,0,0,0,0)\n  2: W1  (0,0,0,0,0)\n300: W1  (0,0,0,0,0)\n", "", 0},
    {"numbers of four and five digits widen the field", norm::table({norm::range(9999, 10000, {{}, {}}),
                                                                     norm::range(65535, 65535, {{}})}),
     {"{path}"}, "9999: W1  (0,0,0,0,0)\n10000: W1  (0,0,0,0,0)\n65535: W1  (0,0,0,0,0)\n", "", 0},
    {"bytes past the image never count", norm::padded(norm::worked_example(), 20000, '\xff'), {"{path}"}, worked_listing,
     "", 0},
    // Whole listings, to the byte: the widest, several output buffers long,
    // and the largest, with every kind of line.
    {"widest listing", norm::widest(), {"{path}"}, widest_listing(), "", 0},
    {"largest listing", norm::largest(), {"{path}"}, model_listing(norm::largest()), "", 0},
    {"table that fills the image exactly",
     norm::table({norm::range(1, 0), norm::range(1, 0), norm::range(1, 0), norm::range(1, 0), norm::range(1, 0),
                  norm::range(1, 0), long_range(ENTRIES_BEFORE_LAST_HEADER)}),
     {"{path}"}, long_listing(ENTRIES_BEFORE_LAST_HEADER), "", 0},
    {"empty range whose header ends the image", norm::header_at_image_end(norm::range(9, 8)), {"{path}"},
     long_listing(ENTRIES_BEFORE_LAST_HEADER), "", 0},
    {"range header in the image's last four bytes, its entry past them",
     norm::header_at_image_end(norm::range(7, 7, {{}})), {"{path}"}, long_listing(ENTRIES_BEFORE_LAST_HEADER),
     past_image, 1},
    {"entries past the image are not listed, even when the file has them", norm::table({long_range(MAX_ENTRIES + 2)}),
     {"{path}"}, long_listing(MAX_ENTRIES), past_image, 1},
    {"entry with six of its seven bytes in the image", norm::entry_cut_by_image_end(), {"{path}"},
     long_listing(MAX_ENTRIES - 1), past_image, 1},
    {"range header past the image", norm::header(2) + long_range(MAX_ENTRIES) + norm::bytes(2, '\0'), {"{path}"},
     long_listing(MAX_ENTRIES), past_image, 1},
    {"zero-filled ranges until the image ends", norm::header(65535), {"{path}"}, repeat(zero_line, ZERO_RANGES_IN_IMAGE),
     past_image, 1},
    {"backward range stops the listing", backward_after_two, {"{path}"}, worked_listing, backward, 1},
    // The listing comes before the complaint about it where both go to one
    // descriptor.
    {"listing then complaint on one descriptor", backward_after_two, {"{path}"}, worked_listing + backward, "", 1,
     {.err_to_out = true}},

    // The reason is the same wherever the write fails: in the listing's last
    // write, in one that the walk makes, or in the message's.
    {"small listing to a full device", norm::worked_example(), {"{path}"}, "", no_space, 1, to(run::out_to::dev_full)},
    {"long listing to a full device", norm::widest(), {"{path}"}, "", no_space, 1, to(run::out_to::dev_full)},
    {"message to a full device", std::nullopt, {"{dir}/missing"}, "", no_space, 1, to(run::out_to::dev_full)},
    {"long message to a full device", std::nullopt, {long_path}, "", no_space, 1, to(run::out_to::dev_full)},
    {"closed stdout", norm::worked_example(), {"{path}"}, "", bad_descriptor, 1, to(run::out_to::closed)},
    {"message to a closed stdout", std::nullopt, {"{dir}/missing"}, "", bad_descriptor, 1, to(run::out_to::closed)},
    // Nothing was to be written, so nothing was lost.
    {"closed stdout, nothing to list", norm::bytes{}, {"{path}"}, "", "", 0, to(run::out_to::closed)},

    // A reader that goes away ends the run by SIGPIPE without a word, whatever
    // the parent left of the signal.
    {"reader gone", norm::largest(), {"{path}"}, "", "", 128 + SIGPIPE, reader_gone(run::sigpipe_as::default_action)},
    {"reader gone, SIGPIPE ignored by the parent", norm::largest(), {"{path}"}, "", "", 128 + SIGPIPE,
     reader_gone(run::sigpipe_as::ignored)},
    {"reader gone, SIGPIPE blocked by the parent", norm::largest(), {"{path}"}, "", "", 128 + SIGPIPE,
     reader_gone(run::sigpipe_as::blocked)},
    {"reader gone before a small listing", norm::worked_example(), {"{path}"}, "", "", 128 + SIGPIPE,
     reader_gone(run::sigpipe_as::default_action)},
    {"reader gone before a small listing, SIGPIPE blocked", norm::worked_example(), {"{path}"}, "", "", 128 + SIGPIPE,
     reader_gone(run::sigpipe_as::blocked)},

    // System calls on stdout that fail as they do on NFS, past a disk quota
    // or into a pipe. A close that fails loses what was written, or would
    // have been; of a failed flush and a failed close, the flush's error is
    // told; EPIPE without SIGPIPE ends the run as quietly as SIGPIPE would.
    {"close of stdout fails after a good flush", norm::worked_example(), {"{path}"}, worked_listing, io_error, 1,
     failing("close", EIO)},
    {"close of stdout fails with nothing written", norm::bytes{}, {"{path}"}, "", io_error, 1, failing("close", EIO)},
    {"close of stdout fails after a failed flush", norm::worked_example(), {"{path}"}, "", no_space, 1,
     failing("close", EIO, run::out_to::dev_full)},
    {"write fails with EPIPE and no SIGPIPE", norm::worked_example(), {"{path}"}, "", "", 1, failing("write", EPIPE)},
    {"write fails with EPIPE and no SIGPIPE, then the close with EIO", norm::worked_example(), {"{path}"}, "", "", 1,
     failing({{"write", EPIPE}, {"close", EIO}})},
    {"write in the walk fails", norm::widest(), {"{path}"}, "", io_error, 1, failing("write", EIO)},
    // Nothing follows a failed write, though the next would succeed.
    {"first write in the walk fails, later ones would not", norm::widest(), {"{path}"}, "", io_error, 1,
     failing({{"write", EIO, 1}})},
    // The first buffer, 272 lines of 30 bytes, got out whole; nothing after it.
    {"second write in the walk fails", norm::entry_cut_by_image_end(), {"{path}"},
     first_output_buffer(model_listing(norm::entry_cut_by_image_end())), io_error, 1,
     failing({{"write", EIO, 2}})},
};

void PrintTo(const cli_case& c, std::ostream* os) { *os << c.name; }

// Why a case cannot test its claim here, for this binary, or null.
const char* cannot_apply(const cli_case& c)
{
    if (c.opt.unprivileged && geteuid() != 0)
        return "not run as root: every case's table, mode 0444, binds the tool already";
    if (!c.opt.fail.empty()) {
        if (run::fail_syscall.empty())
            return "no fail_syscall, which is built for Linux only, to make a system call fail";
        if (run::binary_is_windows())
            return "wine's own calls on stdout would fail as well as the tool's";
        if (run::launcher.empty() && !run::binary_is_x86())
            return "fail_syscall knows the system calls of x86-64 and i386 only: "
                   "run this binary under a launcher such as qemu-user";
        if (!run::launcher.empty() && !run::is_x86(run::launcher_file()))
            return "fail_syscall knows the system calls of x86-64 and i386 only, "
                   "and the launcher is no such binary";
    }
    if (!run::binary_is_windows())
        return nullptr;
    if (c.opt.sigpipe != run::sigpipe_as::default_action)
        return "Windows has no SIGPIPE for a parent to ignore or block";
    if (c.opt.out == run::out_to::closed && c.status != 0)
        return "wine gives a program started with stdout closed a working stdout, so no write to it fails";
    return nullptr;
}

// Without SIGPIPE, a Windows run whose reader has gone away ends with the
// tool's failure status, as quietly; README and man page say so.
int expected_status(const cli_case& c)
{
    return run::binary_is_windows() && c.status == 128 + SIGPIPE ? 1 : c.status;
}

class cli : public testing::TestWithParam<cli_case> {};

TEST_P(cli, exact_result)
{
    const cli_case& c = GetParam();
    if (const char* reason = cannot_apply(c))
        GTEST_SKIP() << reason;
    std::string dir = run::temp_dir();
    std::string path = dir + "/" + c.file;
    if (c.input) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        run::write_file(path, *c.input);
        chmod(path.c_str(), 0444); // the tool needs no more than to read it
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(fill_in(a, dir, path));

    run::result r = run::tool(args, c.opt);
    EXPECT_EQ(r.status, expected_status(c));
    EXPECT_EQ(r.out, fill_in(c.out, dir, path));
    EXPECT_EQ(r.err, fill_in(c.err, dir, path));
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(cases, cli, testing::ValuesIn(cases), [](const testing::TestParamInfo<cli_case>& param_info) {
    std::string name;
    for (const char* p = param_info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// Tables kept in the tree beside their listings, typed from the format's
// description: the builder still makes each, and the tool lists each as shown.
// The tool reads a copy: the tests run as root, whom no file's mode stops,
// and a broken tool must not change the tree.
TEST(golden_files, are_made_by_the_builder_and_list_as_shown)
{
    const std::pair<const char*, norm::bytes> golden[] = {
        {"examples/sample", norm::sample()},
        {"examples/doors", norm::worked_example()},
        {"tests/golden/actions", norm::all_actions()},
        {"tests/golden/text-bytes", norm::text_bytes()},
    };
    std::string dir = run::temp_dir();
    std::string copy = dir + "/table.norm";
    for (const auto& [name, table] : golden) {
        std::string base = std::string(SOURCE_DIR) + "/" + name;
        norm::bytes kept = run::read_file(base + ".norm");
        EXPECT_EQ(kept, table) << name;
        run::write_file(copy, kept);
        run::result r = run::tool({copy});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out, run::read_file(base + ".txt")) << name;
        EXPECT_EQ(r.err, "") << name;
    }
    std::filesystem::remove_all(dir);
}

// The manifest that Windows reads from the .exe, every setting of it: the
// tool's identity, with the project's version in Windows' four parts, UTF-8
// as the process's code page, and paths past MAX_PATH where the system allows
// them. wine acts on the code page alone, without which the cases of names
// outside every legacy code page fail; only the bytes can show the rest.
TEST(windows_binary, carries_its_manifest)
{
    if (!run::binary_is_windows())
        GTEST_SKIP() << "not a Windows binary";
    std::string exe = run::read_file(run::binary);
    const std::string settings[] = {
        R"(<assemblyIdentity type="win32" name="normlist" version=")" PROJECT_VERSION R"(.0"/>)",
        R"(<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">)"
        "UTF-8</activeCodePage>",
        R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">)"
        "true</longPathAware>",
    };
    for (const std::string& setting : settings)
        EXPECT_NE(exe.find(setting), std::string::npos) << setting;
}

// A path as wine's programs name it: wine maps the drive Z: to /.
std::string windows_path(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return "Z:" + path;
}

// Runs a command line in wine's cmd on a terminal of its own, where wine gives
// cmd and what it runs one console. What the console shows on the terminal is
// read and dropped, so that it never fills up. The terminal controls no
// process: a hangup at the end would reach the processes of wine's that
// outlive cmd, and that other cases may be using.
void run_in_wine_console(const std::string& command)
{
    int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, terminal);
    posix_spawn_file_actions_addopen(&actions, 0, ptsname(terminal), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    std::vector<std::string> args{run::launcher, "cmd", "/c", command};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << "cannot start " << args[0];
    // wine's server and services, when this run starts them, keep the
    // terminal open for seconds after cmd has ended; cmd's end ends the reading.
    char buffer[4096];
    for (int wstatus; rc == 0 && waitpid(pid, &wstatus, WNOHANG) == 0;) {
        pollfd shown{terminal, POLLIN, 0};
        bool ready = poll(&shown, 1, 100) == 1;
        if (ready && read(terminal, buffer, sizeof buffer) < 0 && errno != EINTR)
            break;
    }
    if (rc == 0)
        waitpid(pid, nullptr, 0);
    close(terminal);
}

// The console's output code page is the user's: the tool switches it to
// UTF-8 for the run and gives it back at the end. cmd's echo into a file
// writes in that code page, so "ü" echoed before the tool and after it comes
// out the same, where UTF-8 would make it C3 BC.
TEST(windows_binary, gives_the_console_its_code_page_back)
{
    if (!run::binary_is_windows() || run::launcher.find("wine") == std::string::npos)
        GTEST_SKIP() << "only wine, run on a terminal, gives a Windows binary a console here";
    if (int probe = posix_openpt(O_RDWR | O_NOCTTY); probe >= 0)
        close(probe);
    else
        GTEST_SKIP() << "no pseudo-terminal to run wine on here: posix_openpt: " << std::strerror(errno);
    std::string dir = run::temp_dir();
    std::string table = dir + "/table.norm", listing = dir + "/listing";
    std::string before = dir + "/before", after = dir + "/after";
    run::write_file(table, norm::worked_example());
    std::string tool = windows_path(run::binary) + " " + windows_path(table);
    std::string command = "echo ü>" + windows_path(before) + "& " + tool + " >" +
                          windows_path(listing) + "& echo ü>" + windows_path(after);
    run_in_wine_console(command);
    // wine itself failing to start, now and then under load, wrote nothing.
    if (run::read_file(before).empty()) {
        std::fprintf(stderr, "wine did not run cmd; running it again\n");
        run_in_wine_console(command);
    }
    std::string code_page_before = run::read_file(before);
    if (code_page_before == "\xC3\xBC\r\n")
        GTEST_SKIP() << "the console's code page is UTF-8 already, which the tool leaves as it is";
    EXPECT_NE(code_page_before, "") << "cmd wrote nothing";
    EXPECT_EQ(run::from_windows_text(run::read_file(listing)), worked_listing);
    EXPECT_EQ(run::read_file(after), code_page_before);
    std::filesystem::remove_all(dir);
}

TEST(input, pipe_is_read_only_up_to_the_image_and_never_to_its_end)
{
    if (run::binary_is_windows())
        GTEST_SKIP() << "Windows has no /dev/stdin to name the pipe by";
    // The writer stays open, so waiting for the end of the file would hang.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    norm::bytes data = norm::padded(norm::worked_example(), IMAGE_SIZE, '\0') + "left over";
    ASSERT_EQ(write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));

    run::result r = run::tool({"/dev/stdin"}, {.in_fd = fds[0]});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, worked_listing);
    EXPECT_EQ(r.err, "");

    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    char rest[32] = {};
    EXPECT_EQ(read(fds[0], rest, sizeof rest), 9);
    EXPECT_STREQ(rest, "left over");
    close(fds[0]);
    close(fds[1]);
}

TEST(input, file_of_3_gib_is_listed)
{
    // Past what a 32-bit offset holds, so a 32-bit build without large-file
    // support cannot even open it; sparse, so it costs no disk.
    std::string dir = run::temp_dir();
    std::string path = dir + "/large.norm";
    run::write_file(path, norm::worked_example());
    std::filesystem::resize_file(path, std::uintmax_t{3} << 30);

    run::result r = run::tool({path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, worked_listing);
    EXPECT_EQ(r.err, "");
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

// A set of signals as /proc/PID/status shows it: bit n - 1 for signal n, in
// hex.
std::string hex(std::uint64_t mask)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(mask));
    return text;
}

// A set of signals in /proc/PID/status, such as SigBlk, those blocked: as
// much of it as the signals in `of`.
std::string status_mask(pid_t pid, const std::string& field, std::uint64_t of)
{
    std::string status = run::read_file("/proc/" + std::to_string(pid) + "/status");
    std::size_t at = status.find("\n" + field + ":\t");
    if (at == std::string::npos)
        return "no " + field;
    return hex(std::stoull(status.substr(at + field.size() + 3), nullptr, 16) & of);
}

// Opens a FIFO for writing once its reader, the child, is in open() on it;
// -1 when the child ended or did not get there in 30 seconds.
int open_when_read(const std::string& fifo, pid_t child)
{
    for (int tries = 0; tries < 30000; ++tries) {
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0 || errno != ENXIO)
            return fd;
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
            return -1;
        usleep(1000);
    }
    return -1;
}

// Signals that the parent blocked, SIGPIPE aside, stay blocked, and those it
// ignored stay ignored: a SIGTERM and a SIGINT sent while the tool waits for
// its table, in open() of a FIFO, leave it to list the table.
TEST(signals, blocked_and_ignored_stay_so)
{
    if (run::binary_is_windows())
        GTEST_SKIP() << "Windows has no signals to block or ignore";
    // The signals a program may use, which leave out those that the C
    // library keeps for itself: sigaddset refuses them, and posix_spawn may
    // leave them ignored. All are blocked but SIGPIPE, and SIGKILL and
    // SIGSTOP, which cannot be.
    std::vector<int> blocked;
    std::uint64_t usable = 0, blocked_mask = 0;
    sigset_t probe;
    sigemptyset(&probe);
    for (int s = 1; s < NSIG && s <= 64; ++s) {
        if (sigaddset(&probe, s) != 0)
            continue;
        usable |= std::uint64_t{1} << (s - 1);
        if (s != SIGPIPE && s != SIGKILL && s != SIGSTOP) {
            blocked.push_back(s);
            blocked_mask |= std::uint64_t{1} << (s - 1);
        }
    }
    std::string dir = run::temp_dir();
    std::string fifo = dir + "/table.norm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    run::started child = run::start({fifo}, {.blocked = blocked, .ignored = {SIGINT}});
    int writer = open_when_read(fifo, child.pid);
    EXPECT_GE(writer, 0) << "the tool never opened its table";
    if (writer >= 0) {
        // Under a launcher its masks are the launcher's; only what the tool
        // does can show there.
        if (run::launcher.empty()) {
            EXPECT_EQ(status_mask(child.pid, "SigBlk", usable), hex(blocked_mask));
            EXPECT_EQ(status_mask(child.pid, "SigIgn", usable), hex(std::uint64_t{1} << (SIGINT - 1)));
        }
        kill(child.pid, SIGTERM);
        kill(child.pid, SIGINT);
        norm::bytes table = norm::worked_example();
        EXPECT_EQ(write(writer, table.data(), table.size()), static_cast<ssize_t>(table.size()));
        close(writer);
    } else {
        kill(child.pid, SIGKILL);
    }
    run::result r = run::finish(child);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, worked_listing);
    EXPECT_EQ(r.err, "");
    std::filesystem::remove_all(dir);
}

// The descriptors open in a process, by /proc/PID/fd.
std::set<int> descriptors(const std::string& pid)
{
    std::set<int> fds;
    if (DIR* dir = opendir(("/proc/" + pid + "/fd").c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                fds.insert(std::atoi(entry->d_name));
        closedir(dir);
    }
    return fds;
}

// The table is closed before the listing is written: in the middle of the
// widest listing, held up by a pipe that is not read until then, the tool
// has open only stdin, stdout, stderr and what it inherited.
TEST(descriptors, table_is_closed_before_the_listing)
{
    if (!run::launcher.empty())
        GTEST_SKIP() << "a launcher (qemu, wine) holds descriptors of its own";
    std::set<int> expected{0, 1, 2};
    for (int fd : descriptors("self"))
        if (fd > 2 && fcntl(fd, F_GETFD) == 0)
            expected.insert(fd);
    std::string dir = run::temp_dir();
    std::string path = dir + "/table.norm";
    run::write_file(path, norm::widest());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);

    // The listing, longer than a pipe holds (64 KiB), keeps the tool alive
    // once it has started.
    run::started child = run::start({path}, {.out = run::out_to::descriptor, .out_fd = fds[1]});
    close(fds[1]);
    pollfd listing{fds[0], POLLIN, 0};
    EXPECT_EQ(poll(&listing, 1, 30000), 1) << "the tool wrote nothing";
    EXPECT_EQ(descriptors(std::to_string(child.pid)), expected);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    run::result r = run::finish(child);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(out.size(), MAX_ENTRIES * MAX_LINE_SIZE);
    EXPECT_EQ(r.err, "");
    std::filesystem::remove_all(dir);
}

// A socket that the tool, started after it, does not inherit: the tool
// must hold no end but its own, or the reader's close would not reset.
int close_on_exec(int fd)
{
    if (fd >= 0)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// A TCP reader that takes a little of the listing and closes with the rest
// unread resets the connection, as a network that broke would. The tool,
// held up in a write by small buffers on both ends, reports the reset as a
// write error. Loopback only.
TEST(output, reset_tcp_connection_is_a_write_error)
{
    if (run::binary_is_windows())
        GTEST_SKIP() << "wine fails a write to a reset socket as to a closed pipe, and the run "
                        "ends quietly; what Windows itself does is untried";
    int small = 4096; // what the kernel doubles and takes as the least it allows
    int listener = close_on_exec(socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_GE(listener, 0);
    // An accepted socket takes its receive buffer from the listener.
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    int tool_end = close_on_exec(socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_GE(tool_end, 0);
    setsockopt(tool_end, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ASSERT_EQ(connect(tool_end, reinterpret_cast<sockaddr*>(&address), size), 0);
    int reader = close_on_exec(accept(listener, nullptr, nullptr));
    ASSERT_GE(reader, 0);
    close(listener);

    std::string dir = run::temp_dir();
    std::string path = dir + "/table.norm";
    run::write_file(path, norm::widest());
    // The widest listing, 90 KB, is far more than the two buffers hold.
    run::started child = run::start({path}, {.out = run::out_to::descriptor, .out_fd = tool_end});
    close(tool_end);
    pollfd listing{reader, POLLIN, 0};
    EXPECT_EQ(poll(&listing, 1, 30000), 1) << "the tool wrote nothing";
    char some[100];
    EXPECT_GT(read(reader, some, sizeof some), 0);
    // A linger time of 0 resets the connection however much is unread.
    linger reset{1, 0};
    setsockopt(reader, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(reader);
    run::result r = run::finish(child);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "normlist: write error: Connection reset by peer\n");
    std::filesystem::remove_all(dir);
}

} // namespace
