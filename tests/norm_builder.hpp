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

inline bytes table(const std::vector<bytes>& ranges)
{
    bytes out = header(static_cast<unsigned>(ranges.size()));
    for (const bytes& r : ranges)
        out += r;
    return out;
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
