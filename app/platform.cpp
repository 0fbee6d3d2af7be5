#include "app/platform.hpp"

#include <cerrno>

#ifdef _WIN32
#include <cstdlib>
#include <windows.h>
#else
#include <signal.h>
#endif

namespace platform {

#ifdef _WIN32

namespace {

UINT console_code_page = 0;

void restore_console() { SetConsoleOutputCP(console_code_page); }

} // namespace

void prepare_process()
{
    // With the manifest's UTF-8 code page a path prints as UTF-8, which a
    // console shows only when it expects it; the console is the user's, so
    // it gets its code page back at the end.
    console_code_page = GetConsoleOutputCP();
    if (GetACP() == CP_UTF8 && console_code_page != 0 && console_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(restore_console);
}

bool reader_gone(int error)
{
    // There is no SIGPIPE. A write to a pipe that its reader has closed fails
    // with ERROR_NO_DATA (ERROR_PIPE_NOT_CONNECTED under wine), which the C
    // runtime reports as EINVAL, or ERROR_BROKEN_PIPE, reported as EPIPE;
    // _doserrno keeps the system's code.
    return error == EPIPE || _doserrno == ERROR_NO_DATA || _doserrno == ERROR_PIPE_NOT_CONNECTED ||
           _doserrno == ERROR_BROKEN_PIPE;
}

#else

void prepare_process()
{
    // A reader that leaves early ends the run by SIGPIPE, whatever the parent
    // set for it: both an ignored and a blocked signal survive exec.
    signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
}

// SIGPIPE ends the run first; EPIPE reaches the tool only if it could not.
bool reader_gone(int error) { return error == EPIPE; }

#endif

} // namespace platform
