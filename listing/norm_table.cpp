#include "listing/norm_table.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "listing/name_tables.hpp"

unsigned char image_buffer[IMAGE_SIZE];
const unsigned char* read_cursor = image_buffer;

namespace {

// The formatter below gives up plain code for speed. bench/run sets it
// beside a plain writer of each field (bench/plain_listing.cpp): its row
// "formatter instructions, largest" reads 93775 against the plain writer's
// 410036 (x86-64, g++ 12), and its rows of median times show the same.

// A line is put together from finished pieces of text, each copied whole
// by a copy of one fixed size, a load and a store with no loop or branch on
// its length, and the end moved on by as many of its bytes as count. What
// the copy wrote past them, the next piece overwrites: an overlapping
// fixed-size copy. The sizes are kept apart from the texts so that both
// index plainly.
template <std::size_t N, std::size_t Count>
struct piece_table {
    std::array<std::array<char, N>, Count> text{};
    std::array<std::uint8_t, Count> size{};
};

template <std::size_t N, std::size_t Count>
constexpr void append(piece_table<N, Count>& table, std::size_t i, char c)
{
    table.text[i][table.size[i]++] = c;
}

template <std::size_t N, std::size_t Count>
constexpr std::string_view piece(const piece_table<N, Count>& table, std::size_t i)
{
    return {table.text[i].data(), table.size[i]};
}

template <std::size_t N, std::size_t Count>
char* put(char* p, const piece_table<N, Count>& table, std::size_t i)
{
    std::memcpy(p, table.text[i].data(), N);
    return p + table.size[i];
}

// The entry number as it prints: right-aligned in at least three
// characters, then ": ". A walk counts the decimal text up in place, with
// its carry, rather than dividing by ten for every digit of every line.
constexpr std::size_t NUMBER_DIGITS = 5; // every 16-bit number, and one more
constexpr std::size_t NUMBER_COPY = 8;
struct entry_number {
    // The digits end at NUMBER_DIGITS; blanks before them, zeros after the
    // ": " so that a copy from any start stays inside.
    std::array<char, NUMBER_DIGITS - 3 + NUMBER_COPY> text{' ', ' ', ' ', ' ', '0', ':', ' '};
    std::size_t start = NUMBER_DIGITS - 3; // where the text begins, 0 to 2
};

entry_number number_text(std::uint16_t value)
{
    entry_number number;
    std::size_t i = NUMBER_DIGITS;
    unsigned n = value;
    do {
        number.text[--i] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    number.start = std::min(number.start, i);
    return number;
}

// Trailing nines turn to zeros and the digit before them goes up by one,
// or, where there is none, the blank before them becomes a 1. Five digits
// never overflow: no walk counts past 65535 + 1.
void count_up(entry_number& number)
{
    std::size_t i = NUMBER_DIGITS - 1;
    while (number.text[i] == '9')
        number.text[i--] = '0';
    if (number.text[i] == ' ') {
        number.text[i] = '1';
        number.start = std::min(number.start, i);
    } else {
        ++number.text[i];
    }
}

// What a walk holds of the number from line to line: the eight bytes that
// it copies into each line, as one 64-bit value in a register, and the last
// digit apart. Nine numbers in ten change in that digit alone, from below 9,
// so adding one at its byte carries into no other, whichever end of the
// value comes first in memory: a SWAR increment. And no line loads its
// eight bytes from the text just after a store of one byte of it, a load
// that store-to-load forwarding cannot serve and that waits until the store
// is done.
struct number_copy {
    std::uint64_t text;
    std::size_t size;
    char last;
    std::uint64_t one; // 1 at the last digit's place, 0 elsewhere
};

number_copy copy_of(const entry_number& number)
{
    std::array<unsigned char, NUMBER_COPY> one{};
    one[NUMBER_DIGITS - 1 - number.start] = 1;
    number_copy copy{0, NUMBER_DIGITS + 2 - number.start, number.text[NUMBER_DIGITS - 1],
                     std::bit_cast<std::uint64_t>(one)};
    std::memcpy(&copy.text, number.text.data() + number.start, NUMBER_COPY);
    return copy;
}

// The text's last digit is left as it was while the copy counts; the copy
// gives it back.
void count_up(number_copy& copy, entry_number& number)
{
    if (copy.last != '9') {
        ++copy.last;
        copy.text += copy.one;
        return;
    }
    number.text[NUMBER_DIGITS - 1] = copy.last;
    count_up(number);
    copy = copy_of(number);
}

char* put(char* p, const number_copy& number)
{
    std::memcpy(p, &number.text, NUMBER_COPY);
    return p + number.size;
}

// The trigger text and the "M" or blank after it, then a blank, by the
// whole flags byte, whose top three bits it ignores, so that the flags need
// no mask first.
constexpr std::array<std::array<char, 4>, 256> make_trigger_pieces()
{
    std::array<std::array<char, 4>, 256> table{};
    for (std::size_t f = 0; f < table.size(); ++f) {
        std::string_view code = trigger_codes[f & 0x0F];
        table[f] = {code[0], code[1], (f & 0x10) ? 'M' : ' ', ' '};
    }
    return table;
}

constexpr std::array<std::array<char, 4>, 256> trigger_pieces = make_trigger_pieces();
static_assert(std::string_view(trigger_pieces[0x02].data(), 4) == "S1  ");
static_assert(std::string_view(trigger_pieces[0x1F].data(), 4) == "IRM ");
static_assert(std::string_view(trigger_pieces[0xFF].data(), 4) == "IRM ");

// The action names, each with its "(", packed end to end and found by
// where each starts, each copied whole by an overlapping fixed-size copy of
// NAME_COPY bytes. Every run reads the tables cold, so each cache line of
// them costs a cache miss: a slot of NAME_COPY bytes for each name would
// take near twice the bytes.
constexpr std::size_t NAME_COPY = 32;
static_assert(LONGEST_ACTION_NAME + 1 <= NAME_COPY);

constexpr std::size_t packed_names_size()
{
    std::size_t n = 0;
    for (std::string_view name : action_names)
        n += name.size() + 1;
    return n;
}

struct name_table {
    // Past the last name, room for a whole copy from its start.
    std::array<char, packed_names_size() + NAME_COPY> text{};
    std::array<std::uint16_t, 256> start{};
    std::array<std::uint8_t, 256> size{};
};

constexpr std::string_view piece(const name_table& names, std::size_t action)
{
    return {names.text.data() + names.start[action], names.size[action]};
}

constexpr name_table make_name_pieces()
{
    name_table table;
    std::size_t end = 0;
    for (std::size_t a = 0; a < 256; ++a) {
        table.start[a] = static_cast<std::uint16_t>(end);
        for (char c : action_names[a])
            table.text[end++] = c;
        table.text[end++] = '(';
        table.size[a] = static_cast<std::uint8_t>(end - table.start[a]);
    }
    return table;
}

constexpr name_table name_pieces = make_name_pieces();
static_assert(piece(name_pieces, 0) == "(" && piece(name_pieces, 122) == "*(" &&
              piece(name_pieces, 10) == "door_close(");
static_assert(piece(name_pieces, 255) == "ceiling_crushraiseandstaysila(");
// The last name starts last, so no copy reaches further than its.
static_assert(name_pieces.start[255] + NAME_COPY <= name_pieces.text.size());

char* put(char* p, const name_table& names, std::size_t action)
{
    std::memcpy(p, names.text.data() + names.start[action], NAME_COPY);
    return p + names.size[action];
}

// An argument and what follows it, a comma or, after the fifth, the closing
// parenthesis, by the argument's byte: its value in decimal, or in a
// placeholder table "T" whatever the byte, so that every argument is looked
// up alike.
constexpr std::size_t ARGUMENT_PIECE_SIZE = 4;
using argument_table = piece_table<ARGUMENT_PIECE_SIZE, 256>;

constexpr argument_table make_argument_pieces(bool placeholder, std::string_view after)
{
    argument_table table;
    for (unsigned v = 0; v < 256; ++v) {
        if (placeholder) {
            append(table, v, 'T');
        } else {
            if (v >= 100)
                append(table, v, static_cast<char>('0' + v / 100));
            if (v >= 10)
                append(table, v, static_cast<char>('0' + v / 10 % 10));
            append(table, v, static_cast<char>('0' + v % 10));
        }
        for (char c : after)
            append(table, v, c);
    }
    return table;
}

constexpr argument_table value_pieces = make_argument_pieces(false, ",");
constexpr argument_table placeholder_pieces = make_argument_pieces(true, ",");
constexpr argument_table last_value_pieces = make_argument_pieces(false, ")");
constexpr argument_table last_placeholder_pieces = make_argument_pieces(true, ")");
static_assert(piece(value_pieces, 0) == "0," && piece(value_pieces, 7) == "7," && piece(value_pieces, 42) == "42,");
static_assert(piece(value_pieces, 128) == "128," && piece(value_pieces, 255) == "255,");
static_assert(piece(placeholder_pieces, 0) == "T," && piece(placeholder_pieces, 255) == "T,");
static_assert(piece(last_value_pieces, 0) == "0)" && piece(last_value_pieces, 255) == "255)");
static_assert(piece(last_placeholder_pieces, 0) == "T)" && piece(last_placeholder_pieces, 255) == "T)");

// The table that each of the five arguments is looked up in, by the T
// position in the flags' top three bits: a placeholder table for the
// argument that prints as "T", if any. Positions 0 and 6 select none;
// position 7 repeats position 1. A table rather than a branch on the T
// position, which can change from any line to the next, as it does at
// random in the largest listing: a switch on it would cost a branch
// misprediction on most lines, where a load from the row costs the same
// on every line.
using argument_row = std::array<const argument_table*, 5>;

constexpr std::array<argument_row, 8> make_argument_rows()
{
    constexpr std::array<int, 8> placeholder_argument{-1, 0, 1, 2, 3, 4, -1, 0};
    std::array<argument_row, 8> rows{};
    for (std::size_t t = 0; t < rows.size(); ++t) {
        for (std::size_t arg = 0; arg < 5; ++arg) {
            bool placeholder = static_cast<int>(arg) == placeholder_argument[t];
            if (arg < 4)
                rows[t][arg] = placeholder ? &placeholder_pieces : &value_pieces;
            else
                rows[t][arg] = placeholder ? &last_placeholder_pieces : &last_value_pieces;
        }
    }
    return rows;
}

constexpr std::array<argument_row, 8> argument_rows = make_argument_rows();
static_assert(argument_rows[0][0] == &value_pieces && argument_rows[0][4] == &last_value_pieces);
static_assert(argument_rows[1][0] == &placeholder_pieces && argument_rows[1][1] == &value_pieces);
static_assert(argument_rows[5][4] == &last_placeholder_pieces && argument_rows[5][3] == &value_pieces);
static_assert(argument_rows[6][0] == &value_pieces && argument_rows[6][4] == &last_value_pieces);
static_assert(argument_rows[7][0] == &placeholder_pieces && argument_rows[7][4] == &last_value_pieces);

// The longest line is "65535: ", "W1M ", the longest name and "(", four
// times "255,", "255)" and "\n". Each copy of it stays inside it; a shorter
// line starts each copy no later, so no line writes past MAX_LINE_SIZE
// either.
constexpr std::size_t LONGEST_NAME_AT = NUMBER_DIGITS + 2 + 4;
constexpr std::size_t LONGEST_LAST_ARGUMENT_AT = LONGEST_NAME_AT + LONGEST_ACTION_NAME + 1 + 4 * 4;
static_assert(MAX_LINE_SIZE == LONGEST_LAST_ARGUMENT_AT + ARGUMENT_PIECE_SIZE + 1);
static_assert(NUMBER_COPY <= LONGEST_NAME_AT);
static_assert(LONGEST_NAME_AT + NAME_COPY <= MAX_LINE_SIZE);

// The lines of count entries from entry on, numbered from number up, which
// is left at the number after them. The walk and format_line share this one
// loop.
char* put_lines(char* p, entry_number& number, const unsigned char* entry, std::size_t count)
{
    number_copy copy = copy_of(number);
    for (const unsigned char* stop = entry + ENTRY_SIZE * count; entry != stop; entry += ENTRY_SIZE) {
        unsigned flags = entry[0];
        p = put(p, copy);
        std::memcpy(p, trigger_pieces[flags].data(), 4);
        p += 4;
        p = put(p, name_pieces, entry[1]);
        const argument_row& tables = argument_rows[flags >> 5];
        for (std::size_t arg = 0; arg < 5; ++arg)
            p = put(p, *tables[arg], entry[2 + arg]);
        *p++ = '\n';
        count_up(copy, number);
    }
    number.text[NUMBER_DIGITS - 1] = copy.last;
    return p;
}

char output[OUTPUT_SIZE];

bool write_output(std::FILE* out, char*& end)
{
    auto size = static_cast<std::size_t>(end - output);
    end = output;
    return std::fwrite(output, 1, size, out) == size;
}

// Every read of the image is checked against what is left of it here.
std::size_t bytes_left() { return static_cast<std::size_t>(image_buffer + IMAGE_SIZE - read_cursor); }

// The n bytes at the read cursor, or null when they don't all lie inside the
// image.
const unsigned char* bytes_at_cursor(std::size_t n) { return n <= bytes_left() ? read_cursor : nullptr; }

unsigned big_endian16(const unsigned char* p) { return unsigned{p[0]} << 8 | p[1]; }

listing_result list_ranges(std::FILE* out, char*& end)
{
    const unsigned char* head = bytes_at_cursor(TABLE_HEADER_SIZE);
    if (head == nullptr)
        return {listing_end::past_image};
    read_cursor += TABLE_HEADER_SIZE;
    for (unsigned ranges = big_endian16(head + 4); ranges > 0; --ranges) {
        const unsigned char* header = bytes_at_cursor(RANGE_HEADER_SIZE);
        if (header == nullptr)
            return {listing_end::past_image};
        unsigned first = big_endian16(header);
        unsigned last = big_endian16(header + 2);
        // last == first - 1 is a legal empty range.
        if (last + 1 < first)
            return {listing_end::backward_range, first, last};
        read_cursor += RANGE_HEADER_SIZE;
        std::size_t entries = last + 1 - first;
        std::size_t inside = std::min(entries, bytes_left() / ENTRY_SIZE);
        entry_number number = number_text(static_cast<std::uint16_t>(first));
        for (std::size_t done = 0; done < inside;) {
            // No line takes more than MAX_LINE_SIZE bytes, past its end included.
            std::size_t room = static_cast<std::size_t>(output + OUTPUT_SIZE - end) / MAX_LINE_SIZE;
            if (room == 0) {
                if (!write_output(out, end))
                    return {listing_end::write_failed};
                continue;
            }
            std::size_t lines = std::min(room, inside - done);
            end = put_lines(end, number, read_cursor + ENTRY_SIZE * done, lines);
            done += lines;
        }
        if (inside < entries)
            return {listing_end::past_image};
        read_cursor += ENTRY_SIZE * entries;
    }
    return {};
}

} // namespace

char* format_line(char* p, std::uint16_t number, const unsigned char* entry)
{
    entry_number text = number_text(number);
    return put_lines(p, text, entry, 1);
}

listing_result dump_table(std::FILE* out)
{
    const unsigned char* magic = bytes_at_cursor(4);
    if (magic == nullptr || std::memcmp(magic, "NORM", 4) != 0)
        return {};
    char* end = output;
    listing_result result = list_ranges(out, end);
    // After a failed write the output buffer is empty, and writing it adds
    // nothing.
    if (!write_output(out, end))
        result.end = listing_end::write_failed;
    return result;
}
