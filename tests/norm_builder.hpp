// Builds NORM tables byte by byte for tests, examples, seeds and the benchmark.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace norm {

using bytes = std::string;

struct entry {
    std::uint8_t flags = 0;
    std::uint8_t action = 0;
    std::array<std::uint8_t, 5> args{};
};

inline void put16(bytes& out, unsigned v)
{
    out += static_cast<char>(v >> 8 & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

inline bytes header(unsigned range_count)
{
    bytes out = "NORM";
    put16(out, range_count);
    return out;
}

// A range header and its entries; entries.size() should be last - first + 1
// for a well-formed range, but tests may want it otherwise.
inline bytes range(unsigned first, unsigned last, const std::vector<entry>& entries = {})
{
    bytes out;
    put16(out, first);
    put16(out, last);
    for (const entry& e : entries) {
        out += static_cast<char>(e.flags);
        out += static_cast<char>(e.action);
        for (std::uint8_t a : e.args)
            out += static_cast<char>(a);
    }
    return out;
}

// b made `size` bytes long, cut or filled up with `fill`.
inline bytes padded(bytes b, std::size_t size, char fill = '\0')
{
    b.resize(size, fill);
    return b;
}

inline bytes table(const std::vector<bytes>& ranges)
{
    bytes out = header(static_cast<unsigned>(ranges.size()));
    for (const bytes& r : ranges)
        out += r;
    return out;
}

// One range from 0 of `count` alike entries, all of them given.
inline bytes long_range(unsigned count)
{
    return range(0, count - 1, std::vector<entry>(count, {0x01, 11, {1, 2, 3, 4, 5}}));
}

// Tables that end at the image's last bytes. Here the table's 6 bytes, five
// empty ranges and a range of 1458 entries take 6 + 5 * 4 + 4 + 1458 * 7 =
// 10236 bytes, so that `tail`'s range header fills the image's final four.
inline bytes header_at_image_end(const bytes& tail)
{
    return table({range(1, 0), range(1, 0), range(1, 0), range(1, 0), range(1, 0), long_range(1458), tail});
}

// An entry of which only six of the seven bytes lie inside the image: after
// 6 + 4 + 4 bytes of headers, 1460 entries end at byte 10234.
inline bytes entry_cut_by_image_end()
{
    return table({range(1, 0), long_range(1461)});
}

// The two-entry table that the documentation walks through.
inline bytes worked_example()
{
    return table({range(10, 11, {{0x22, 10, {0, 16, 0, 0, 0}}, {0x32, 11, {0, 16, 0, 0, 0}}})});
}

// The shipped example: several ranges, an empty one, "M" markers, every T
// position, unnamed and "*" actions, wide numbers.
inline bytes sample()
{
    return table({
        range(1, 3, {{0x02, 12, {0, 0, 0, 0, 0}}, {0x12, 11, {1, 64, 150, 0, 0}}, {0x01, 0, {5, 5, 5, 5, 5}}}),
        range(9, 8),
        range(96, 103, {{0x20, 80, {1, 2, 3, 4, 5}},
                        {0x43, 81, {1, 2, 3, 4, 5}},
                        {0x64, 82, {1, 2, 3, 4, 5}},
                        {0x85, 122, {1, 2, 3, 4, 5}},
                        {0xA6, 70, {9, 99, 199, 255, 128}},
                        {0xC7, 71, {9, 99, 199, 255, 128}},
                        {0xE8, 72, {9, 99, 199, 255, 128}},
                        {0xFF, 255, {9, 99, 199, 255, 128}}}),
        range(1000, 1000, {{0x1D, 200, {0, 0, 0, 0, 0}}}),
        range(65535, 65535, {{0x0A, 243, {0, 0, 0, 0, 0}}}),
    });
}

// One entry for every action number k, with flags k, so that every trigger
// code, marker and T position shows too, and arguments that take each byte
// value in every place.
inline bytes all_actions()
{
    std::vector<entry> list;
    for (unsigned k = 0; k < 256; ++k) {
        auto b = [](unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); };
        list.push_back({b(k), b(k), {b(k), b(255 - k), b(k * 37), b(k + 128), b(k ^ 0x5A)}});
    }
    return table({range(0, 255, list)});
}

// As many entries as the image holds, each with the longest line there is:
// more listing than any other table gives.
inline bytes widest(unsigned entries = 1461)
{
    return table({range(65536 - entries, 65535, std::vector<entry>(entries, {0x10, 255, {255, 255, 255, 255, 255}}))});
}

// As many entries as the image holds, in one range, with varied bytes: the
// longest listing there is, give or take the lengths of its names.
inline bytes largest(unsigned entries = 1461)
{
    std::vector<entry> list;
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(state >> 16);
    };
    for (unsigned i = 0; i < entries; ++i) {
        entry e;
        e.flags = next();
        e.action = next();
        for (std::uint8_t& a : e.args)
            a = next();
        list.push_back(e);
    }
    return table({range(0, entries - 1, list)});
}

} // namespace norm
