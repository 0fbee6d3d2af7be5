// fail_syscall RULE... -- PROGRAM [ARG...]: runs PROGRAM with calls on its
// descriptor 1 failing with a chosen errno, without running, as a write
// fails on NFS, past a disk quota or into a pipe whose reader is gone
// (without the SIGPIPE), and as a close fails on NFS. A RULE is
//
//   write=ERRNO    every write of descriptor 1 fails
//   write@N=ERRNO  only the Nth, counted from 1, fails; the others run
//   close=ERRNO, close@N=ERRNO  the same for its close
//
// The writes are write, writev, pwrite64, pwritev and pwritev2; the closes
// are close and close_range of a range that holds 1, as closefrom makes,
// unless it only sets close-on-exec. Where two rules fit one call, the first
// gives the errno. ERRNO is a name, such as EIO, or the number of one.
//
// PROGRAM runs in a child under a seccomp filter, which exec keeps, so that
// it runs as built, static or not. The filter hands each such call to this
// process (SECCOMP_RET_USER_NOTIF), which counts them and answers each: let
// it run, or fail it. Once handed over, a call waits for its answer through
// a stop or a signal (Linux 5.19); otherwise the kernel would take it back
// and make it again, and it would count twice. The filter knows the system
// calls of x86-64 and i386, which an x86-64 kernel runs side by side; x32
// calls and those of any other processor fail with ENOSYS, so that none
// reaches descriptor 1 unseen.
//
// When PROGRAM ends, whatever it started and left running is killed, so
// that nothing runs on with no one to answer its calls. The exit status is
// PROGRAM's, and a signal that ends PROGRAM ends this process too; 125 when
// the filter cannot be set up, 127 when PROGRAM cannot be run, 2 for a usage
// error.
#include <linux/audit.h>
#include <linux/close_range.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class family : std::size_t { write, close };
constexpr std::size_t FAMILIES = 2;

struct call {
    std::uint32_t x86_64, i386; // its numbers, fixed by each kernel ABI
    family of;
    bool range; // its first two arguments are a range of descriptors, else the first is one
};

constexpr std::array<call, 7> calls{{
    {1, 4, family::write, false},     // write
    {20, 146, family::write, false},  // writev
    {18, 181, family::write, false},  // pwrite64
    {296, 334, family::write, false}, // pwritev
    {328, 379, family::write, false}, // pwritev2
    {3, 6, family::close, false},     // close
    {436, 436, family::close, true},  // close_range
}};

// __X32_SYSCALL_BIT: x32 calls come with x86-64's arch and this bit set in
// their numbers.
constexpr std::uint32_t X32_CALL = 0x40000000;

constexpr std::uint32_t ALLOW = SECCOMP_RET_ALLOW;
constexpr std::uint32_t NOTIFY = SECCOMP_RET_USER_NOTIF;
constexpr std::uint32_t REFUSE = SECCOMP_RET_ERRNO | ENOSYS;

constexpr std::uint16_t LOAD_WORD = BPF_LD | BPF_W | BPF_ABS;
constexpr std::uint16_t JUMP_IF_EQUAL = BPF_JMP | BPF_JEQ | BPF_K;
constexpr std::uint16_t JUMP_IF_ANY_BIT = BPF_JMP | BPF_JSET | BPF_K;
constexpr std::uint16_t RETURN = BPF_RET | BPF_K;

constexpr sock_filter statement(std::uint16_t code, std::uint32_t k) { return {code, 0, 0, k}; }

// Jumps count the instructions that they skip, at most 255; a longer one
// does not compile.
constexpr sock_filter jump(std::uint16_t code, std::uint32_t k, std::size_t if_true, std::size_t if_false = 0)
{
    if (if_true > 255 || if_false > 255)
        throw "jump too far";
    return {code, static_cast<std::uint8_t>(if_true), static_cast<std::uint8_t>(if_false), k};
}

// The calls of one ABI by number: each of them goes to the supervisor, any
// other runs. x86-64's block first refuses x32's numbers.
constexpr std::size_t block_size(bool refuse_x32) { return calls.size() + (refuse_x32 ? 5 : 3); }

template <bool refuse_x32>
constexpr std::array<sock_filter, block_size(refuse_x32)> block(std::uint32_t call::*number)
{
    std::array<sock_filter, block_size(refuse_x32)> code{};
    std::size_t i = 0;
    code[i++] = statement(LOAD_WORD, offsetof(seccomp_data, nr));
    if constexpr (refuse_x32)
        code[i++] = jump(JUMP_IF_ANY_BIT, X32_CALL, calls.size() + 2);
    for (std::size_t c = 0; c < calls.size(); ++c)
        code[i++] = jump(JUMP_IF_EQUAL, calls[c].*number, calls.size() - c);
    code[i++] = statement(RETURN, ALLOW);
    code[i++] = statement(RETURN, NOTIFY);
    if constexpr (refuse_x32)
        code[i++] = statement(RETURN, REFUSE);
    return code;
}

constexpr auto x86_64_block = block<true>(&call::x86_64);
constexpr auto i386_block = block<false>(&call::i386);

constexpr std::array<sock_filter, 4 + x86_64_block.size() + i386_block.size()> make_filter()
{
    std::array<sock_filter, 4 + x86_64_block.size() + i386_block.size()> code{{
        statement(LOAD_WORD, offsetof(seccomp_data, arch)),
        jump(JUMP_IF_EQUAL, AUDIT_ARCH_X86_64, 2),
        jump(JUMP_IF_EQUAL, AUDIT_ARCH_I386, 1 + x86_64_block.size()),
        statement(RETURN, REFUSE),
    }};
    std::copy(x86_64_block.begin(), x86_64_block.end(), code.begin() + 4);
    std::copy(i386_block.begin(), i386_block.end(), code.begin() + 4 + x86_64_block.size());
    return code;
}

constexpr auto filter = make_filter();
static_assert(filter.size() <= BPF_MAXINSNS);

// What the filter returns for a call, run as the kernel runs it, for the
// instructions it has; one it does not have, or a jump out of it, does not
// compile.
constexpr std::uint32_t verdict(std::uint32_t arch, std::uint32_t nr)
{
    std::uint32_t accumulator = 0;
    for (std::size_t at = 0;; ++at) {
        const sock_filter& s = filter.at(at);
        if (s.code == LOAD_WORD && s.k == offsetof(seccomp_data, arch))
            accumulator = arch;
        else if (s.code == LOAD_WORD && s.k == offsetof(seccomp_data, nr))
            accumulator = nr;
        else if (s.code == JUMP_IF_EQUAL)
            at += accumulator == s.k ? s.jt : s.jf;
        else if (s.code == JUMP_IF_ANY_BIT)
            at += (accumulator & s.k) != 0 ? s.jt : s.jf;
        else if (s.code == RETURN)
            return s.k;
        else
            throw "instruction the filter does not have";
    }
}

constexpr bool every_call_goes_to_the_supervisor()
{
    return std::all_of(calls.begin(), calls.end(), [](const call& c) {
        return verdict(AUDIT_ARCH_X86_64, c.x86_64) == NOTIFY && verdict(AUDIT_ARCH_I386, c.i386) == NOTIFY;
    });
}
static_assert(every_call_goes_to_the_supervisor());
// read on both, and x86-64's stat, which is i386's write.
static_assert(verdict(AUDIT_ARCH_X86_64, 0) == ALLOW && verdict(AUDIT_ARCH_I386, 3) == ALLOW);
static_assert(verdict(AUDIT_ARCH_X86_64, 4) == ALLOW);
static_assert(verdict(AUDIT_ARCH_X86_64, X32_CALL | 1) == REFUSE && verdict(AUDIT_ARCH_X86_64, X32_CALL) == REFUSE);
static_assert(verdict(AUDIT_ARCH_AARCH64, 64) == REFUSE);

// The filter hands over the calls of the table on any descriptor; those on
// descriptor 1 count. Descriptors are unsigned int to the kernel: the low
// half of each 64-bit argument.
std::optional<family> on_stdout(const seccomp_data& data)
{
    for (const call& c : calls) {
        if (static_cast<std::uint32_t>(data.nr) != (data.arch == AUDIT_ARCH_I386 ? c.i386 : c.x86_64))
            continue;
        auto first = static_cast<std::uint32_t>(data.args[0]);
        if (!c.range)
            return first == 1 ? std::optional(c.of) : std::nullopt;
        auto last = static_cast<std::uint32_t>(data.args[1]);
        auto flags = static_cast<std::uint32_t>(data.args[2]);
        bool closes_1 = first <= 1 && last >= 1 && (flags & CLOSE_RANGE_CLOEXEC) == 0;
        return closes_1 ? std::optional(c.of) : std::nullopt;
    }
    return std::nullopt;
}

struct rule {
    family of;
    unsigned nth; // from 1; 0 for every one
    int error;
};

// A larger value is a result, not an error, to the kernel.
constexpr int MAX_ERRNO = 4095;

template <typename Number>
bool parse_number(std::string_view text, Number& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// An errno by its name or number, 0 for neither. A number without a name is
// none the C library reports, such as the kernel's own ERESTARTSYS (512),
// which no program should ever see.
int parse_errno(std::string_view text)
{
    int number = 0;
    if (parse_number(text, number))
        return number > 0 && number <= MAX_ERRNO && strerrorname_np(number) != nullptr ? number : 0;
    for (number = 1; number <= MAX_ERRNO; ++number)
        if (const char* name = strerrorname_np(number); name != nullptr && text == name)
            return number;
    return 0;
}

std::optional<rule> parse_rule(std::string_view text)
{
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    std::string_view name = text.substr(0, equals);
    rule r{family::write, 0, 0};
    if (std::size_t at = name.find('@'); at != std::string_view::npos) {
        if (!parse_number(name.substr(at + 1), r.nth) || r.nth == 0)
            return std::nullopt;
        name = name.substr(0, at);
    }
    if (name == "close")
        r.of = family::close;
    else if (name != "write")
        return std::nullopt;
    r.error = parse_errno(text.substr(equals + 1));
    if (r.error == 0)
        return std::nullopt;
    return r;
}

// The kernel's notification and response may be larger than this build's
// headers know; each buffer takes the larger size, zeroed.
struct buffers {
    std::unique_ptr<seccomp_notif, decltype(&std::free)> notification{nullptr, &std::free};
    std::unique_ptr<seccomp_notif_resp, decltype(&std::free)> response{nullptr, &std::free};
    std::size_t notification_size = 0, response_size = 0;
};

std::optional<buffers> notification_buffers()
{
    seccomp_notif_sizes sizes{};
    if (syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0)
        return std::nullopt;
    buffers b;
    b.notification_size = std::max<std::size_t>(sizes.seccomp_notif, sizeof(seccomp_notif));
    b.response_size = std::max<std::size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp));
    b.notification.reset(static_cast<seccomp_notif*>(std::calloc(1, b.notification_size)));
    b.response.reset(static_cast<seccomp_notif_resp*>(std::calloc(1, b.response_size)));
    if (!b.notification || !b.response)
        return std::nullopt;
    return b;
}

// Answers the program's calls until it ends. Returns null then, or the
// call that failed here, which leaves the program waiting: its caller must
// end it. A call whose caller was killed meanwhile cannot be received or
// answered (ENOENT), and is passed over.
const char* supervise(int listener, int pidfd, const std::vector<rule>& rules, buffers& b)
{
    std::array<unsigned, FAMILIES> seen{};
    for (;;) {
        std::array<pollfd, 2> ready{{{listener, POLLIN, 0}, {pidfd, POLLIN, 0}}};
        if (poll(ready.data(), ready.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return "poll";
        }
        // A program that has ended makes no more calls; a listener with an
        // error or hang-up has no program left.
        if (ready[1].revents != 0 || (ready[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return nullptr;
        if ((ready[0].revents & POLLIN) == 0)
            continue;
        std::memset(b.notification.get(), 0, b.notification_size);
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, b.notification.get()) != 0) {
            if (errno == ENOENT || errno == EINTR)
                continue;
            return "SECCOMP_IOCTL_NOTIF_RECV";
        }
        std::memset(b.response.get(), 0, b.response_size);
        b.response->id = b.notification->id;
        b.response->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        if (std::optional<family> of = on_stdout(b.notification->data)) {
            unsigned count = ++seen[static_cast<std::size_t>(*of)];
            auto fits = [&](const rule& r) { return r.of == *of && (r.nth == 0 || r.nth == count); };
            if (auto r = std::find_if(rules.begin(), rules.end(), fits); r != rules.end()) {
                b.response->flags = 0;
                b.response->error = -r->error;
            }
        }
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, b.response.get()) != 0 && errno != ENOENT)
            return "SECCOMP_IOCTL_NOTIF_SEND";
    }
}

bool send_descriptor(int socket, int fd)
{
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fd)] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof fd);
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    return sendmsg(socket, &message, MSG_NOSIGNAL) == 1;
}

// -1 when the other end closed without sending one.
int receive_descriptor(int socket)
{
    char byte = 0;
    iovec data{&byte, 1};
    int fd = -1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fd)] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do
        got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    cmsghdr* header = got == 1 ? CMSG_FIRSTHDR(&message) : nullptr;
    if (header != nullptr && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
        std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

// In the child: installs the filter, hands its listener to the supervisor
// and runs the program. From the filter on, a write or close made here
// waits for the supervisor's answer, so none is made until the listener has
// reached it; the listener and the socket are close-on-exec.
[[noreturn]] void run_program(int socket, pid_t supervisor, char* argv[])
{
    // With the supervisor gone, each call would fail with ENOSYS, unseen.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != supervisor)
        _exit(125);
    std::array<sock_filter, filter.size()> code = filter;
    sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    // Without privilege a filter needs no_new_privs, which also keeps a
    // set-user-ID program from running under it.
    long listener = -1;
    constexpr unsigned long flags =
        SECCOMP_FILTER_FLAG_NEW_LISTENER | SECCOMP_FILTER_FLAG_WAIT_KILLABLE_RECV;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        listener = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
    if (listener < 0 && errno == EINVAL) {
        std::fputs("fail_syscall: the kernel refuses SECCOMP_FILTER_FLAG_WAIT_KILLABLE_RECV"
                   " (Linux 5.19), without which a stop or a signal would count a call twice\n",
                   stderr);
        _exit(125);
    }
    if (listener < 0) {
        std::fprintf(stderr, "fail_syscall: cannot install the filter: %s\n", std::strerror(errno));
        _exit(125);
    }
    // A message here would wait for an answer that no one can give.
    if (!send_descriptor(socket, static_cast<int>(listener)))
        _exit(125);
    execvp(argv[0], argv);
    std::fprintf(stderr, "fail_syscall: %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

// Ends as the program ended: with its status, or by its signal, without a
// second core dump.
int end_as(int wstatus)
{
    if (WIFEXITED(wstatus))
        return WEXITSTATUS(wstatus);
    int signal_number = WTERMSIG(wstatus);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    std::signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    return 128 + signal_number;
}

int usage()
{
    std::fputs("usage: fail_syscall {write|close}[@N]=ERRNO... -- PROGRAM [ARG...]\n"
               "ERRNO is a name such as EIO, or the number of one\n",
               stderr);
    return 2;
}

// Kills and reaps every process left below this one, which, as a
// subreaper, inherits each whose parent has ended. A process killed here
// hands its children up before it can be reaped, so each round sees them.
void end_descendants()
{
    std::string children = "/proc/self/task/" + std::to_string(getpid()) + "/children";
    for (;;) {
        std::ifstream list(children);
        for (pid_t pid = 0; list >> pid;)
            kill(pid, SIGKILL);
        if (waitpid(-1, nullptr, 0) < 0 && errno == ECHILD)
            return;
    }
}

int setup_failed(const char* what)
{
    std::fprintf(stderr, "fail_syscall: %s: %s\n", what, std::strerror(errno));
    return 125;
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<rule> rules;
    int arg = 1;
    for (; arg < argc && std::string_view(argv[arg]) != "--"; ++arg) {
        std::optional<rule> r = parse_rule(argv[arg]);
        if (!r)
            return usage();
        rules.push_back(*r);
    }
    if (rules.empty() || arg + 1 >= argc)
        return usage();

    std::optional<buffers> b = notification_buffers();
    if (!b)
        return setup_failed("cannot take notifications");
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
        return setup_failed("socketpair");
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        return setup_failed("PR_SET_CHILD_SUBREAPER");
    pid_t supervisor = getpid();
    pid_t child = fork();
    if (child < 0)
        return setup_failed("fork");
    if (child == 0)
        run_program(sockets[1], supervisor, argv + arg + 1);
    close(sockets[1]);
    // Without a listener, the child has said why where it could, and its
    // status 125 is passed on.
    int listener = receive_descriptor(sockets[0]);
    close(sockets[0]);
    if (listener >= 0) {
        auto pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
        if (const char* failed = pidfd < 0 ? "pidfd_open" : supervise(listener, pidfd, rules, *b)) {
            int error = setup_failed(failed);
            kill(child, SIGKILL);
            end_descendants();
            return error;
        }
    }
    int wstatus = 0;
    while (waitpid(child, &wstatus, 0) < 0)
        if (errno != EINTR)
            return setup_failed("waitpid");
    // The listener stays open meanwhile, so that a call still waiting waits
    // until the kill, rather than run on unserved.
    end_descendants();
    return end_as(wstatus);
}
