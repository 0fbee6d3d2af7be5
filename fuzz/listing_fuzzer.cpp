// Feeds arbitrary bytes to the walk as the image of a file and checks the
// listing against the plain model of the format.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fixtures/listing_model.hpp"
#include "listing/norm_table.hpp"

namespace {

// The output is a memory stream over a buffer of the sink's room, which
// fails the first write that does not fit, as a full disk would; such a
// write may put in what fits of it first. Opened for update, so that no
// terminating null takes the buffer's last byte: POSIX writes one there
// only when it fits. Some C libraries keep that byte for it all the same,
// and get one byte more.
std::size_t terminator_slack()
{
    char probe[2];
    std::FILE* f = fmemopen(probe, sizeof probe, "r+");
    if (f == nullptr)
        return 0;
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::size_t took = std::fwrite("ab", 1, 2, f);
    std::fclose(f);
    return 2 - took;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "listing fuzzer: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // As the program loads a file: the first IMAGE_SIZE bytes, zeros after.
    std::size_t used = size < IMAGE_SIZE ? size : IMAGE_SIZE;
    std::memset(image_buffer, 0, IMAGE_SIZE);
    if (used > 0)
        std::memcpy(image_buffer, data, used);
    read_cursor = image_buffer;

    // Room for the longest listing the image can hold, and more. Bytes past
    // the image never reach the walk, so the first two of them, when there,
    // set a smaller room instead, in which a long listing fails to write. A
    // memory stream needs one byte at least; a room of one fails the first
    // line as surely as none would, as no line is that short.
    static char text[2 * IMAGE_SIZE / ENTRY_SIZE * MAX_LINE_SIZE];
    static const std::size_t slack = terminator_slack();
    std::size_t room = sizeof text - slack;
    if (size >= IMAGE_SIZE + 2)
        room = std::max<std::size_t>((std::size_t{data[IMAGE_SIZE]} << 8 | data[IMAGE_SIZE + 1]) * 2, 1);
    std::FILE* sink = fmemopen(text, room + slack, "r+");
    if (sink == nullptr)
        fail("cannot open the output sink");
    // Unbuffered, so that a write that does not fit fails at once.
    std::setvbuf(sink, nullptr, _IONBF, 0);
    listing_result result = dump_table(sink);
    long written = std::ftell(sink);
    std::fclose(sink);
    if (written < 0)
        fail("cannot tell how much of the listing was written");
    std::string_view out(text, static_cast<std::size_t>(written));

    if (read_cursor < image_buffer || read_cursor > image_buffer + IMAGE_SIZE)
        fail("read cursor left the image");
    norm::model expected = norm::model_walk(image_buffer);
    if (expected.out.size() > room) {
        if (result.end != listing_end::write_failed)
            fail("a listing that does not fit was not reported as a write error");
        if (!expected.out.starts_with(out))
            fail("what was written before the write error differs from the model's");
        return 0;
    }
    if (result.end != expected.end)
        fail("the walk ended for another reason than the model's");
    if (result.end == listing_end::backward_range && (result.first != expected.first || result.last != expected.last))
        fail("backward range reported with other numbers");
    if (out != expected.out)
        fail("listing differs from the model's");
    return 0;
}
