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

// A reader that has gone away wants nothing more, not even the reason.
int write_error(int error)
{
    if (!platform::reader_gone(error))
        std::fprintf(stderr, "normlist: write error: %s\n", std::strerror(error));
    return exit_failure;
}

// Output sits in stdio's buffer until here, so a full disk or a closed
// stdout often shows only now. The flush is asked on its own because not
// every C runtime's fclose reports a failed one (wine's does not).
int close_stdout(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || std::fclose(stdout) != 0)
        return write_error(errno);
    return status;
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
    if (argc < 2) {
        std::fputs("usage: normlist FILE\n", stderr);
        return exit_usage;
    }
    const char* path = argv[1];
    if (!load_image(path)) {
        std::printf("%s: file not found\n", path);
        return close_stdout(exit_failure);
    }

    listing_result result = dump_table(stdout);
    if (result.end == listing_end::write_failed)
        return write_error(result.error);
    // The listing goes out before any complaint about it, so that the two
    // read in order where they meet.
    if (close_stdout(exit_listed) != exit_listed)
        return exit_failure;
    switch (result.end) {
    case listing_end::complete:
        return exit_listed;
    case listing_end::past_image:
        std::fprintf(stderr, "normlist: %s: table runs past the first %zu bytes\n", path, IMAGE_SIZE);
        break;
    case listing_end::backward_range:
        std::fprintf(stderr, "normlist: %s: range %u to %u runs backwards\n", path, result.first, result.last);
        break;
    case listing_end::write_failed: // reported above
        break;
    }
    return exit_failure;
}
