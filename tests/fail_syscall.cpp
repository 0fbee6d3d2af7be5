// fail_syscall CALL ERRNO PROGRAM [ARG...]: runs PROGRAM with every CALL on
// descriptor 1 (close or write) failing with ERRNO, without running, as a
// write fails on NFS, past a disk quota or into a pipe whose reader is gone
// (without the SIGPIPE). A seccomp filter does it, which exec keeps, so the
// program runs as built, static or not. It knows the system calls of x86-64
// and i386, which an x86-64 kernel runs side by side; any other call or
// processor runs untouched.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

struct call {
    std::string_view name;
    std::uint32_t x86_64, i386; // its numbers, fixed by each kernel ABI
};

constexpr std::array<call, 2> calls{{{"write", 1, 4}, {"close", 3, 6}}};

constexpr sock_filter statement(std::uint16_t code, std::uint32_t k) { return {code, 0, 0, k}; }
constexpr sock_filter jump_if_equal(std::uint32_t k, std::uint8_t if_true, std::uint8_t if_false)
{
    return {BPF_JMP | BPF_JEQ | BPF_K, if_true, if_false, k};
}

constexpr std::uint32_t load_word = BPF_LD | BPF_W | BPF_ABS;

// Fails the call on descriptor 1 with error, and allows everything else.
// The descriptor is an int: the low half of the first argument, which
// seccomp_data holds as 64 bits in the kernel's byte order, little-endian on
// x86. Jumps count the instructions they skip.
constexpr std::array<sock_filter, 11> filter(const call& c, std::uint32_t error)
{
    return {{
        statement(load_word, offsetof(seccomp_data, arch)),     // 0
        jump_if_equal(AUDIT_ARCH_X86_64, 0, 2),                 // 1: to 2, else 4
        statement(load_word, offsetof(seccomp_data, nr)),       // 2
        jump_if_equal(c.x86_64, 3, 5),                          // 3: to 7, else 9
        jump_if_equal(AUDIT_ARCH_I386, 0, 4),                   // 4: to 5, else 9
        statement(load_word, offsetof(seccomp_data, nr)),       // 5
        jump_if_equal(c.i386, 0, 2),                            // 6: to 7, else 9
        statement(load_word, offsetof(seccomp_data, args)),     // 7
        jump_if_equal(1, 1, 0),                                 // 8: to 10, else 9
        statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),          // 9
        statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error),  // 10
    }};
}

int usage()
{
    std::fputs("usage: fail_syscall write|close ERRNO PROGRAM [ARG...]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4)
        return usage();
    const call* chosen = nullptr;
    for (const call& c : calls)
        if (c.name == argv[1])
            chosen = &c;
    char* rest = nullptr;
    long error = std::strtol(argv[2], &rest, 10);
    if (chosen == nullptr || *rest != '\0' || error <= 0 || error > SECCOMP_RET_DATA)
        return usage();

    std::array<sock_filter, 11> program = filter(*chosen, static_cast<std::uint32_t>(error));
    sock_fprog prog{static_cast<unsigned short>(program.size()), program.data()};
    // Without privilege a filter needs no_new_privs, which also keeps a
    // set-user-ID program from running under it.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) {
        std::fprintf(stderr, "fail_syscall: cannot install the filter: %s\n", std::strerror(errno));
        return 125;
    }
    execvp(argv[3], argv + 3);
    std::fprintf(stderr, "fail_syscall: %s: %s\n", argv[3], std::strerror(errno));
    return 127;
}
