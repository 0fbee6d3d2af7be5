// Feeds arbitrary bytes to the walk as the image of a file and checks the
// listing against a plain model of the format, written the slow, obvious way.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "listing/name_tables.hpp"
#include "listing/norm_table.hpp"

namespace {

struct model {
    std::string out;
    listing_end end = listing_end::complete;
    unsigned first = 0, last = 0;
};

// The line in the pieces the format's description gives, one printf each.
// The trigger text is worked out from its bits rather than taken from the
// product's table; the action names are pinned by the golden listing of every
// action number instead.
void model_line(std::string& out, unsigned k, const unsigned char* e)
{
    unsigned code = e[0] & 0x0F;
    char trigger[3] = {"WSMGPRUI"[code >> 1], (code & 1) ? 'R' : '1', '\0'};
    std::string_view name = action_name(e[1]);
    char line[128];
    int n = std::snprintf(line, sizeof line, "%3u: %s%s %.*s(", k, trigger, (e[0] & 0x10) ? "M" : " ",
                          static_cast<int>(name.size()), name.data());
    auto size = static_cast<std::size_t>(n);
    unsigned t = e[0] >> 5;
    for (unsigned arg = 0; arg < 5; ++arg) {
        bool placeholder = t == arg + 1 || (t == 7 && arg == 0);
        const char* sep = arg < 4 ? "," : ")\n";
        n = placeholder ? std::snprintf(line + size, sizeof line - size, "T%s", sep)
                        : std::snprintf(line + size, sizeof line - size, "%u%s", unsigned{e[2 + arg]}, sep);
        size += static_cast<std::size_t>(n);
    }
    out.append(line, size);
}

model model_walk(const unsigned char* image)
{
    model m;
    m.out.reserve(MAX_ENTRIES * MAX_LINE_SIZE);
    if (std::memcmp(image, "NORM", 4) != 0)
        return m;
    auto be16 = [image](std::size_t at) { return unsigned{image[at]} << 8 | image[at + 1]; };
    std::size_t at = 6;
    for (unsigned n = be16(4); n > 0; --n) {
        if (at + 4 > IMAGE_SIZE) {
            m.end = listing_end::past_image;
            return m;
        }
        unsigned first = be16(at), last = be16(at + 2);
        if (last + 1 < first) {
            m.end = listing_end::backward_range;
            m.first = first;
            m.last = last;
            return m;
        }
        at += 4;
        for (unsigned k = first; k <= last; ++k, at += ENTRY_SIZE) {
            if (at + ENTRY_SIZE > IMAGE_SIZE) {
                m.end = listing_end::past_image;
                return m;
            }
            model_line(m.out, k, image + at);
        }
    }
    return m;
}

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
    model expected = model_walk(image_buffer);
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
