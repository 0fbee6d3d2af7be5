/*
 * Lists the table of an image as text, a line per entry. plain_dump_table tests for the leading
 * "NORM" and starts list_ranges, which walks the ranges and has put_line append to the static
 * output buffer. The end pointer, passed by reference, marks how far that buffer is filled;
 * write_output empties it when the next line might not fit, and once more at the end. The buffer
 * is shared, so two listings can't run at the same time.
 */
#include "bench/plain_listing.hpp"

#include <cstring>
#include <string_view>

#include "listing/name_tables.hpp"

namespace {

char output[OUTPUT_SIZE];

char* put_text(char* p, std::string_view text)
{
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

char* put_decimal(char* p, unsigned value)
{
    // Five digits hold the largest number big_endian16 can give, 65535; a longer one would overrun
    // the array.
    char digits[5];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

// Flags bits 5-7 give the T position: 1 to 5 make that argument print as
// "T", 7 the first; 0 and 6 none.
unsigned placeholder_argument(unsigned flags)
{
    unsigned t = flags >> 5;
    return t == 7 ? 1 : t;
}

char* put_line(char* p, unsigned number, const unsigned char* entry)
{
    if (number < 100)
        *p++ = ' ';
    if (number < 10)
        *p++ = ' ';
    p = put_decimal(p, number);
    p = put_text(p, ": ");
    p = put_text(p, trigger_codes[entry[0] & 0x0F]);
    *p++ = (entry[0] & 0x10) ? 'M' : ' ';
    *p++ = ' ';
    p = put_text(p, action_names[entry[1]]);
    *p++ = '(';
    unsigned placeholder = placeholder_argument(entry[0]);
    for (unsigned arg = 0; arg < 5; ++arg) {
        if (arg + 1 == placeholder)
            *p++ = 'T';
        else
            p = put_decimal(p, entry[2 + arg]);
        *p++ = arg < 4 ? ',' : ')';
    }
    *p++ = '\n';
    return p;
}

bool write_output(std::FILE* out, char*& end)
{
    auto size = static_cast<std::size_t>(end - output);
    // Moved back even when the write fails, so the last write_output in plain_dump_table then
    // writes nothing and the failure stands.
    end = output;
    return std::fwrite(output, 1, size, out) == size;
}

unsigned big_endian16(const unsigned char* p) { return unsigned{p[0]} << 8 | p[1]; }

listing_result list_ranges(const unsigned char* image, std::FILE* out, char*& end)
{
    std::size_t at = TABLE_HEADER_SIZE;
    for (unsigned ranges = big_endian16(image + 4); ranges > 0; --ranges) {
        if (at + RANGE_HEADER_SIZE > IMAGE_SIZE)
            return {listing_end::past_image};
        unsigned first = big_endian16(image + at);
        unsigned last = big_endian16(image + at + 2);
        // A last one below first is an empty range: 5 to 4 lists nothing, 5 to 3 runs backwards.
        if (last + 1 < first)
            return {listing_end::backward_range, first, last};
        at += RANGE_HEADER_SIZE;
        for (unsigned number = first; number <= last; ++number, at += ENTRY_SIZE) {
            if (at + ENTRY_SIZE > IMAGE_SIZE)
                return {listing_end::past_image};
            if (static_cast<std::size_t>(output + OUTPUT_SIZE - end) < MAX_LINE_SIZE && !write_output(out, end))
                return {listing_end::write_failed};
            end = put_line(end, number, image + at);
        }
    }
    return {};
}

} // namespace

listing_result plain_dump_table(const unsigned char* image, std::FILE* out)
{
    if (std::memcmp(image, "NORM", 4) != 0)
        return {};
    char* end = output;
    listing_result result = list_ranges(image, out, end);
    // Lines listed before a bad range still go out; a failed write replaces the walk's own reason.
    if (!write_output(out, end))
        result.end = listing_end::write_failed;
    return result;
}
