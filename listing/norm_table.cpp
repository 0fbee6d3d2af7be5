#include "listing/norm_table.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "listing/name_tables.hpp"

unsigned char image_buffer[IMAGE_SIZE];
const unsigned char* read_cursor = image_buffer;

namespace {

// The argument that prints as "T", by the T position in the flags' top
// three bits; -1 for none. Position 7 repeats position 1.
constexpr std::array<int, 8> placeholder_argument{-1, 0, 1, 2, 3, 4, -1, 0};

struct decimal {
    std::array<char, 3> digits;
    std::uint8_t size;
};

constexpr std::array<decimal, 256> make_byte_decimals()
{
    std::array<decimal, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        decimal& d = table[v];
        if (v >= 100)
            d.digits[d.size++] = static_cast<char>('0' + v / 100);
        if (v >= 10)
            d.digits[d.size++] = static_cast<char>('0' + v / 10 % 10);
        d.digits[d.size++] = static_cast<char>('0' + v % 10);
    }
    return table;
}

// Arguments are printed far more often than anything else on a line.
constexpr std::array<decimal, 256> byte_decimals = make_byte_decimals();
static_assert(byte_decimals[7].size == 1 && byte_decimals[42].size == 2);
static_assert(byte_decimals[255].digits[0] == '2' && byte_decimals[255].size == 3);

static_assert(MAX_LINE_SIZE == 5 + 2 + 2 + 1 + 1 + LONGEST_ACTION_NAME + 1 + 5 * 3 + 4 + 1 + 1);

// Entry numbers are right-aligned in a field of at least three characters.
char* put_number(char* p, unsigned n)
{
    char digits[5];
    std::size_t size = 0;
    do {
        digits[size++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0 && size < sizeof digits);
    for (std::size_t pad = size; pad < 3; ++pad)
        *p++ = ' ';
    while (size > 0)
        *p++ = digits[--size];
    return p;
}

// Every read of the image is checked against what is left of it here.
std::size_t bytes_left() { return static_cast<std::size_t>(image_buffer + IMAGE_SIZE - read_cursor); }

// The n bytes at the read cursor, or null when they don't all lie inside the
// image.
const unsigned char* bytes_at_cursor(std::size_t n) { return n <= bytes_left() ? read_cursor : nullptr; }

unsigned big_endian16(const unsigned char* p) { return unsigned{p[0]} << 8 | p[1]; }

// Lines are gathered here and written in few large writes.
constexpr std::size_t OUTPUT_SIZE = 64 * 1024;
char output[OUTPUT_SIZE];

bool write_output(std::FILE* out, char*& end)
{
    auto size = static_cast<std::size_t>(end - output);
    end = output;
    return std::fwrite(output, 1, size, out) == size;
}

} // namespace

char* format_line(char* p, unsigned number, const unsigned char* entry)
{
    unsigned flags = entry[0];
    p = put_number(p, number);
    *p++ = ':';
    *p++ = ' ';
    std::string_view trigger = trigger_codes[flags & 0x0F];
    *p++ = trigger[0];
    *p++ = trigger[1];
    *p++ = (flags & 0x10) ? 'M' : ' ';
    *p++ = ' ';
    std::string_view name = action_name(entry[1]);
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    *p++ = '(';
    int placeholder = placeholder_argument[flags >> 5];
    for (int arg = 0; arg < 5; ++arg) {
        if (arg == placeholder) {
            *p++ = 'T';
        } else {
            const decimal& d = byte_decimals[entry[2 + arg]];
            std::memcpy(p, d.digits.data(), d.digits.size());
            p += d.size;
        }
        *p++ = arg < 4 ? ',' : ')';
    }
    *p++ = '\n';
    return p;
}

namespace {

listing_result list_ranges(std::FILE* out, char*& end)
{
    const unsigned char* head = bytes_at_cursor(6);
    if (head == nullptr)
        return {listing_end::past_image};
    read_cursor += 6;
    for (unsigned ranges = big_endian16(head + 4); ranges > 0; --ranges) {
        const unsigned char* header = bytes_at_cursor(4);
        if (header == nullptr)
            return {listing_end::past_image};
        unsigned first = big_endian16(header);
        unsigned last = big_endian16(header + 2);
        // last == first - 1 is a legal empty range.
        if (last + 1 < first)
            return {listing_end::backward_range, first, last};
        read_cursor += 4;
        std::size_t entries = last + 1 - first;
        std::size_t inside = std::min(entries, bytes_left() / ENTRY_SIZE);
        for (std::size_t i = 0; i < inside; ++i) {
            if (static_cast<std::size_t>(end - output) > OUTPUT_SIZE - MAX_LINE_SIZE && !write_output(out, end))
                return {listing_end::write_failed, 0, 0, errno};
            end = format_line(end, first + static_cast<unsigned>(i), read_cursor + ENTRY_SIZE * i);
        }
        if (inside < entries)
            return {listing_end::past_image};
        read_cursor += ENTRY_SIZE * entries;
    }
    return {};
}

} // namespace

listing_result dump_table(std::FILE* out)
{
    const unsigned char* magic = bytes_at_cursor(4);
    if (magic == nullptr || std::memcmp(magic, "NORM", 4) != 0)
        return {};
    char* end = output;
    listing_result result = list_ranges(out, end);
    if (result.end != listing_end::write_failed && !write_output(out, end))
        return {listing_end::write_failed, 0, 0, errno};
    return result;
}
