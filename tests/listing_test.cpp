// The listing line and the walk, in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fixtures/norm_builder.hpp"
#include "listing/norm_table.hpp"

namespace {

// The end pointer that format_line returns bounds the string, so the buffer needs no terminating
// zero.
std::string line_for(std::uint16_t number, std::array<unsigned char, ENTRY_SIZE> entry)
{
    char buffer[MAX_LINE_SIZE];
    char* end = format_line(buffer, number, entry.data());
    return {buffer, end};
}

TEST(format_line, trigger_marker_and_names)
{
    EXPECT_EQ(line_for(0, {0, 0, 0, 0, 0, 0, 0}), "  0: W1  (0,0,0,0,0)\n");
    // The first argument, 5, gives way to T; the other four print as numbers.
    EXPECT_EQ(line_for(255, {0xE0, 1, 5, 6, 7, 8, 255}), "255: W1  polyobj_startline(T,6,7,8,255)\n");
    EXPECT_EQ(line_for(42, {0x1F, 124, 128, 99, 10, 9, 0}), " 42: IRM *(128,99,10,9,0)\n");
    // Numbers are padded to three columns; a longer one widens the line.
    EXPECT_EQ(line_for(1234, {0x19, 0, 0, 0, 0, 0, 0}), "1234: PRM (0,0,0,0,0)\n");
}

TEST(format_line, longest_line_fits_the_reserved_size)
{
    std::string line = line_for(65535, {0x10, 255, 255, 255, 255, 255, 255});
    EXPECT_EQ(line, "65535: W1M ceiling_crushraiseandstaysila(255,255,255,255,255)\n");
    // 7 for the number, 4 for the trigger, 29 for the name, 21 for the arguments and the newline
    // make 62.
    EXPECT_EQ(line.size(), MAX_LINE_SIZE);
}

// The walk over the image as the program sees it, output caught in memory.
struct walk {
    listing_result result;
    std::string out;
    std::ptrdiff_t cursor; // where the read cursor was left
};

walk walk_over(const norm::bytes& file)
{
    // The image is shared between walks: without this, a shorter file would be followed by the
    // last one's bytes.
    std::memset(image_buffer, 0, IMAGE_SIZE);
    std::memcpy(image_buffer, file.data(), std::min(file.size(), IMAGE_SIZE));
    read_cursor = image_buffer;
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    walk w{dump_table(out), {}, 0};
    // Closing brings text and size up to date, so it must come before they are read.
    std::fclose(out);
    w.out.assign(text, size);
    std::free(text);
    w.cursor = read_cursor - image_buffer;
    return w;
}

TEST(dump_table, cursor_moves_over_what_was_read)
{
    walk w = walk_over(norm::worked_example());
    EXPECT_EQ(w.result.end, listing_end::complete);
    EXPECT_EQ(w.cursor, 6 + 4 + 2 * 7);

    // A wrong signature also ends as complete; only the empty output and unmoved cursor tell it
    // apart.
    w = walk_over("NORX");
    EXPECT_EQ(w.result.end, listing_end::complete);
    EXPECT_EQ(w.out, "");
    EXPECT_EQ(w.cursor, 0);
}

} // namespace
