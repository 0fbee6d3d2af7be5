// The listing line and the walk, in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "listing/name_tables.hpp"
#include "listing/norm_table.hpp"
#include "tests/norm_builder.hpp"

namespace {

std::string line_for(std::uint16_t number, std::array<unsigned char, ENTRY_SIZE> entry)
{
    char buffer[MAX_LINE_SIZE];
    char* end = format_line(buffer, number, entry.data());
    return {buffer, end};
}

TEST(format_line, t_position_selects_the_placeholder)
{
    const char* expected[8] = {
        "  5: S1  door_close(1,2,3,4,5)\n", "  5: S1  door_close(T,2,3,4,5)\n", "  5: S1  door_close(1,T,3,4,5)\n",
        "  5: S1  door_close(1,2,T,4,5)\n", "  5: S1  door_close(1,2,3,T,5)\n", "  5: S1  door_close(1,2,3,4,T)\n",
        "  5: S1  door_close(1,2,3,4,5)\n", "  5: S1  door_close(T,2,3,4,5)\n",
    };
    for (unsigned t = 0; t < 8; ++t) {
        auto flags = static_cast<unsigned char>(t << 5 | 2);
        EXPECT_EQ(line_for(5, {flags, 10, 1, 2, 3, 4, 5}), expected[t]) << "T position " << t;
    }
}

TEST(format_line, trigger_marker_and_names)
{
    EXPECT_EQ(line_for(0, {0, 0, 0, 0, 0, 0, 0}), "  0: W1  (0,0,0,0,0)\n");
    EXPECT_EQ(line_for(255, {0xE0, 1, 5, 6, 7, 8, 255}), "255: W1  polyobj_startline(T,6,7,8,255)\n");
    EXPECT_EQ(line_for(42, {0x1F, 124, 128, 99, 10, 9, 0}), " 42: IRM *(128,99,10,9,0)\n");
    EXPECT_EQ(line_for(1234, {0x19, 0, 0, 0, 0, 0, 0}), "1234: PRM (0,0,0,0,0)\n");
}

TEST(format_line, longest_line_fits_the_reserved_size)
{
    std::string line = line_for(65535, {0x10, 255, 255, 255, 255, 255, 255});
    EXPECT_EQ(line, "65535: W1M ceiling_crushraiseandstaysila(255,255,255,255,255)\n");
    EXPECT_EQ(line.size(), MAX_LINE_SIZE);
}

TEST(name_tables, lookups)
{
    EXPECT_EQ(action_name(0), "");
    for (unsigned star : {122u, 123u, 124u, 126u})
        EXPECT_EQ(action_name(static_cast<std::uint8_t>(star)), "*");
    EXPECT_EQ(action_name(70), "teleport");
    EXPECT_EQ(action_name(255), "ceiling_crushraiseandstaysila");
    for (std::string_view code : trigger_codes)
        EXPECT_EQ(code.size(), 2u);
}

// The walk over the image as the program sees it, output caught in memory.
struct walk {
    listing_result result;
    std::string out;
    std::ptrdiff_t cursor; // where the read cursor was left
};

walk walk_over(const norm::bytes& file)
{
    std::memset(image_buffer, 0, IMAGE_SIZE);
    std::memcpy(image_buffer, file.data(), std::min(file.size(), IMAGE_SIZE));
    read_cursor = image_buffer;
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    walk w{dump_table(out), {}, 0};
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

    w = walk_over("NORX");
    EXPECT_EQ(w.result.end, listing_end::complete);
    EXPECT_EQ(w.out, "");
    EXPECT_EQ(w.cursor, 0);
}

TEST(dump_table, reports_why_it_stopped)
{
    walk w = walk_over(norm::table({norm::range(3, 3, {{}}), norm::range(65535, 0)}));
    EXPECT_EQ(w.result.end, listing_end::backward_range);
    EXPECT_EQ(w.result.first, 65535u);
    EXPECT_EQ(w.result.last, 0u);
    EXPECT_EQ(w.out, "  3: W1  (0,0,0,0,0)\n");

    w = walk_over(norm::table({norm::range(0, 65535)}));
    EXPECT_EQ(w.result.end, listing_end::past_image);
    // One line for each entry that lies wholly inside the image.
    EXPECT_EQ(std::count(w.out.begin(), w.out.end(), '\n'), 1461);
    EXPECT_TRUE(w.out.ends_with("\n1460: W1  (0,0,0,0,0)\n"));
}

} // namespace
