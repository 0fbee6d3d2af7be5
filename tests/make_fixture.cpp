// normlist_fixture NAME FILE: writes one of the builder's tables to FILE.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "listing/norm_table.hpp"
#include "tests/norm_builder.hpp"

namespace {

struct fixture {
    const char* name;
    norm::bytes (*make)();
};

const fixture fixtures[] = {
    {"worked", norm::worked_example},
    {"sample", norm::sample},
    {"largest", [] { return norm::largest(); }},
    {"widest", [] { return norm::widest(); }},
    {"actions", norm::all_actions},
    {"header-at-end", [] { return norm::header_at_image_end(norm::range(7, 7, {{}})); }},
    {"entry-cut", norm::entry_cut_by_image_end},
    // Bytes past the image never reach the walk; the fuzz target takes the
    // first two for the room its output has, here 20000 bytes.
    {"short-output", [] { return norm::padded(norm::largest(), IMAGE_SIZE) + "\x27\x10"; }},
    {"empty-range", [] { return norm::table({norm::range(5, 4), norm::range(6, 6, {{0x12, 11, {1, 2, 3, 4, 5}}})}); }},
    {"backward", [] { return norm::table({norm::range(1, 1, {{0x22, 10, {}}}), norm::range(9, 2)}); }},
    {"past-image", [] { return norm::table({norm::range(0, 65535)}); }},
    {"zero-claim", [] { return norm::header(40) + norm::range(3, 4, {{0xE5, 200, {1, 2, 3, 4, 5}}}); }},
};

} // namespace

int main(int argc, char* argv[])
{
    for (const fixture& f : fixtures) {
        if (argc == 3 && std::strcmp(argv[1], f.name) == 0) {
            norm::bytes data = f.make();
            std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
            out.write(data.data(), static_cast<std::streamsize>(data.size()));
            return out.flush() ? 0 : 1;
        }
    }
    std::fputs("usage: normlist_fixture NAME FILE; NAME is one of:", stderr);
    for (const fixture& f : fixtures)
        std::fprintf(stderr, " %s", f.name);
    std::fputs("\n", stderr);
    return 2;
}
