// The real formatter beside the plain writer, in one process.
//   formatters check TABLE [LISTING]
//     lists TABLE with both and with the model of fixtures/, and exits 1
//     unless all three agree, and agree with LISTING when it is given.
//   formatters time ROUNDS TABLE...
//     prints for each TABLE, in order, the median wall time of one listing
//     in microseconds, real and then plain: "<real_us> <plain_us>".
//   formatters count real|plain TABLE ROUNDS
//     lists TABLE ROUNDS times in counted_real or counted_plain, for
//     callgrind's --toggle-collect to count those calls alone.
// Output goes to a stream that drops it without a system call, so that the
// figures are the formatter's and the walk's, fwrite included, not the
// kernel's. Every round after the first finds the tables in the cache, as
// no run of normlist does: the whole runs measure that.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/plain_listing.hpp"
#include "fixtures/listing_model.hpp"
#include "listing/norm_table.hpp"

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "formatters: %s\n", what.c_str());
    std::exit(1);
}

std::string read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    if (!in.good() && !in.eof())
        fail(std::string(path) + ": cannot read");
    return text;
}

// As normlist loads a file: its first IMAGE_SIZE bytes, zeros after.
void load_image(const char* path)
{
    std::string file = read_file(path);
    std::memset(image_buffer, 0, IMAGE_SIZE);
    std::memcpy(image_buffer, file.data(), std::min(file.size(), IMAGE_SIZE));
}

listing_result real_listing(std::FILE* out)
{
    read_cursor = image_buffer;
    return dump_table(out);
}

listing_result plain_listing(std::FILE* out) { return plain_dump_table(image_buffer, out); }

// Kept out of line and named, for callgrind's --toggle-collect to count
// these calls alone.
[[gnu::noinline]] listing_result counted_real(std::FILE* out) { return real_listing(out); }
[[gnu::noinline]] listing_result counted_plain(std::FILE* out) { return plain_listing(out); }

using formatter = listing_result (*)(std::FILE*);

// Unbuffered, as normlist's stdout is, so that each output buffer is one
// call of the stream's write function, here one that drops it.
std::FILE* null_stream()
{
    cookie_io_functions_t drop{};
    drop.write = [](void*, const char*, std::size_t size) { return static_cast<ssize_t>(size); };
    std::FILE* f = fopencookie(nullptr, "w", drop);
    if (f == nullptr)
        fail("cannot open a stream");
    std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

struct listed {
    listing_result result;
    std::string text;
};

listed list_in_memory(formatter f)
{
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    if (out == nullptr)
        fail("cannot open a stream");
    listed l{f(out), {}};
    std::fclose(out);
    l.text.assign(text, size);
    std::free(text);
    return l;
}

bool same(const listed& l, const norm::model& m)
{
    return l.text == m.out && l.result.end == m.end && l.result.first == m.first && l.result.last == m.last;
}

int check(const char* table, const char* listing)
{
    load_image(table);
    norm::model model = norm::model_walk(image_buffer);
    if (!same(list_in_memory(plain_listing), model))
        fail(std::string(table) + ": the plain writer lists otherwise than the model");
    if (!same(list_in_memory(real_listing), model))
        fail(std::string(table) + ": the real formatter lists otherwise than the model");
    if (listing != nullptr && model.out != read_file(listing))
        fail(std::string(table) + ": the model lists otherwise than " + listing);
    return 0;
}

double median(std::vector<double>& micros)
{
    std::sort(micros.begin(), micros.end());
    return micros[micros.size() / 2];
}

// A round times a batch of listings of some MAX_ENTRIES lines in all, so
// that a listing of a few lines is not lost under the clock's own cost. The
// two take turns in going first.
int time_rounds(int rounds, char** tables, int tables_count)
{
    std::FILE* out = null_stream();
    for (int t = 0; t < tables_count; ++t) {
        load_image(tables[t]);
        std::string text = list_in_memory(real_listing).text;
        auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        std::size_t batch = std::max<std::size_t>(1, MAX_ENTRIES / std::max<std::size_t>(lines, 1));
        std::vector<double> micros[2];
        formatter formatters[2] = {real_listing, plain_listing};
        for (int round = -10; round < rounds; ++round) {
            for (int i = 0; i < 2; ++i) {
                int which = (round + i) & 1;
                auto start = std::chrono::steady_clock::now();
                for (std::size_t b = 0; b < batch; ++b)
                    formatters[which](out);
                auto end = std::chrono::steady_clock::now();
                if (round >= 0)
                    micros[which].push_back(std::chrono::duration<double, std::micro>(end - start).count() /
                                            static_cast<double>(batch));
            }
        }
        std::printf("%.3f %.3f\n", median(micros[0]), median(micros[1]));
    }
    std::fclose(out);
    return 0;
}

int count_rounds(const char* which, const char* table, int rounds)
{
    formatter counted = std::strcmp(which, "real") == 0 ? counted_real : counted_plain;
    std::FILE* out = null_stream();
    load_image(table);
    for (int i = 0; i < rounds; ++i)
        counted(out);
    std::fclose(out);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "check" && (argc == 3 || argc == 4))
        return check(argv[2], argc == 4 ? argv[3] : nullptr);
    if (mode == "time" && argc >= 4 && std::atoi(argv[2]) > 0)
        return time_rounds(std::atoi(argv[2]), argv + 3, argc - 3);
    if (mode == "count" && argc == 5 && (std::strcmp(argv[2], "real") == 0 || std::strcmp(argv[2], "plain") == 0))
        return count_rounds(argv[2], argv[3], std::atoi(argv[4]));
    std::fputs("usage: formatters check TABLE [LISTING] | time ROUNDS TABLE... | count real|plain TABLE ROUNDS\n",
               stderr);
    return 2;
}
