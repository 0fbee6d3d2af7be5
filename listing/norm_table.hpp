// The NORM table and its listing.
//
// Numbers of two bytes are unsigned and big-endian; offsets count from the
// start of the file.
//
//   table   0  4  magic "NORM"
//           4  2  range count
//           6     the ranges, back to back
//   range   0  2  first entry number
//           2  2  last entry number
//           4     ENTRY_SIZE bytes for each number from first to last
//   entry   0  1  flags: bits 0-3 trigger code, bit 4 "M", bits 5-7 T position
//           1  1  action number
//           2  5  arguments 0 to 4
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr std::size_t IMAGE_SIZE = 10240;
inline constexpr std::size_t ENTRY_SIZE = 7;
inline constexpr std::size_t TABLE_HEADER_SIZE = 6;
inline constexpr std::size_t RANGE_HEADER_SIZE = 4;

// The most entries one image holds: a single range right after the table's
// header.
inline constexpr std::size_t MAX_ENTRIES = (IMAGE_SIZE - TABLE_HEADER_SIZE - RANGE_HEADER_SIZE) / ENTRY_SIZE;
static_assert(MAX_ENTRIES == 1461);

// The first IMAGE_SIZE bytes of the file, zeros where the file is shorter.
extern unsigned char image_buffer[IMAGE_SIZE];

// Where the walk reads next. It starts at the image's first byte; only
// dump_table moves it, and nothing resets it.
extern const unsigned char* read_cursor;

enum class listing_end {
    complete,       // the whole table, or nothing to list
    past_image,     // a range header or entry reaches past the image's end
    backward_range, // a range's last number is more than one below its first
    write_failed,   // out took less than it was given; its error flag says why
};

struct listing_result {
    listing_end end = listing_end::complete;
    unsigned first = 0, last = 0; // the range, for backward_range
};

// Lists the table at the read cursor on out, one line per entry, and says
// whether it got to the end. A file without the magic lists nothing. Nothing
// more is written after a write that failed.
listing_result dump_table(std::FILE* out);

// The longest line: five-digit number, 29-letter action, five three-digit
// arguments.
inline constexpr std::size_t MAX_LINE_SIZE = 62;

// Lines gather in an output buffer of this size and go out whenever the next
// might not fit. A few pages used over and over beat fresh ones for the whole
// listing: the first touch of each page is a page fault, which costs more
// than the write(2) of a page. So the longest listings take several rounds
// of it.
inline constexpr std::size_t OUTPUT_SIZE = 8 * 1024;
static_assert(OUTPUT_SIZE >= MAX_LINE_SIZE);
static_assert(MAX_ENTRIES * MAX_LINE_SIZE > 2 * OUTPUT_SIZE);

// Writes the line for the entry numbered number at dst and returns its end;
// entry points at ENTRY_SIZE bytes. It may write past the line's end, but
// never more than MAX_LINE_SIZE bytes at dst.
char* format_line(char* dst, std::uint16_t number, const unsigned char* entry);
