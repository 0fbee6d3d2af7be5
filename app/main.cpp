#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/platform.hpp"
#include "listing/norm_table.hpp"

namespace {

enum exit_status : int {
    exit_listed = 0,  // the whole table, or nothing to list
    exit_failure = 1, // not opened or read, cut short, malformed, write error
    exit_usage = 2,
};

// Closes stdout and says whether all that was written to it got out; if
// not, the reason goes to stderr, unless the reader has gone away and wants
// nothing more. stdout is unbuffered, so a write that failed did so at once
// and nothing was written after it: its error flag is set and errno still
// holds the first error. The close itself can fail as well, as on NFS. A
// write to a stdout closed from the start fails with EBADF, so when none
// failed, a close that fails with it has lost nothing.
bool close_stdout()
{
    bool failed = std::ferror(stdout) != 0;
    int error = errno;
    if (std::fclose(stdout) != 0 && !failed && errno != EBADF) {
        failed = true;
        error = errno;
    }
    if (failed && !platform::reader_gone(error))
        std::fprintf(stderr, "normlist: write error: %s\n", std::strerror(error));
    return !failed;
}

// Fills the image from the file's first IMAGE_SIZE bytes; false when the
// file can't be opened or read.
bool load_image(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    // Unbuffered, so that not one byte past the image is read, even from a pipe.
    std::setvbuf(file, nullptr, _IONBF, 0);
    // A short count is the end of the file or an error; the image keeps its
    // zeros past the end.
    bool read_failed = std::fread(image_buffer, 1, IMAGE_SIZE, file) < IMAGE_SIZE && std::ferror(file) != 0;
    std::fclose(file);
    return !read_failed;
}

} // namespace

int main(int argc, char* argv[])
{
    platform::prepare_process();
    // Unbuffered, each fwrite of the listing's output buffer is one write(2),
    // with no copy through stdio's buffer, and no fstat or ioctl of stdout:
    // fewer instructions and fewer writes than stdio's own buffering makes.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) {
        std::fputs("usage: normlist FILE\n", stderr);
        return exit_usage;
    }
    const char* path = argv[1];
    if (!load_image(path)) {
        std::printf("%s: file not found\n", path);
        close_stdout();
        return exit_failure;
    }

    listing_result result = dump_table(stdout);
    // The listing goes out before any complaint about it, so that the two
    // read in order where they meet. A listing cut short by a failed write
    // has left stdout's error flag set, and is reported here.
    if (!close_stdout())
        return exit_failure;
    if (result.end == listing_end::past_image)
        std::fprintf(stderr, "normlist: %s: table runs past the first %zu bytes\n", path, IMAGE_SIZE);
    else if (result.end == listing_end::backward_range)
        std::fprintf(stderr, "normlist: %s: range %u to %u runs backwards\n", path, result.first, result.last);
    return result.end == listing_end::complete ? exit_listed : exit_failure;
}
