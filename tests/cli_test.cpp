// The real binary over a table of cases: exit status, stdout and stderr are
// compared exactly.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>

#include "listing/norm_table.hpp"
#include "tests/norm_builder.hpp"
#include "tests/run_tool.hpp"

namespace {

struct cli_case {
    const char* name;
    std::optional<norm::bytes> input; // written to {path}; without it {path} names no file
    std::vector<std::string> args;    // {path} and {dir} are filled in
    std::string out;
    std::string err;
    int status;
};

std::string repeat(const std::string& s, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string fill_in(std::string s, const std::string& dir, const std::string& path)
{
    for (auto [key, value] : {std::pair<std::string, std::string>{"{path}", path}, {"{dir}", dir}})
        for (std::size_t at; (at = s.find(key)) != std::string::npos;)
            s.replace(at, key.size(), value);
    return s;
}

const std::string worked_listing = " 10: S1  door_close(T,16,0,0,0)\n"
                                   " 11: S1M door_open(T,16,0,0,0)\n";
const std::string zero_line = "  0: W1  (0,0,0,0,0)\n";
const std::string past_image = "normlist: {path}: table runs past the first 10240 bytes\n";

norm::bytes padded(norm::bytes b, std::size_t size, char fill)
{
    b.resize(size, fill);
    return b;
}

// One range from 0 of `count` alike entries, all of them in the file.
norm::bytes long_range(unsigned count)
{
    return norm::range(0, count - 1, std::vector<norm::entry>(count, {0x01, 11, {1, 2, 3, 4, 5}}));
}

std::string long_listing(unsigned lines)
{
    std::string out;
    char line[64];
    for (unsigned k = 0; k < lines; ++k) {
        std::snprintf(line, sizeof line, "%3u: WR  door_open(1,2,3,4,5)\n", k);
        out += line;
    }
    return out;
}

const std::vector<cli_case> cases = {
    {"worked example", norm::worked_example(), {"{path}"}, worked_listing, "", 0},
    {"arguments after the first are ignored", norm::worked_example(), {"{path}", "x", "-v"}, worked_listing, "", 0},
    {"no path", std::nullopt, {}, "", "usage: normlist FILE\n", 2},
    {"missing file, path printed verbatim", std::nullopt, {"{dir}/100%s %n.norm"},
     "{dir}/100%s %n.norm: file not found\n", "", 1},
    {"directory cannot be read", std::nullopt, {"{dir}"}, "{dir}: file not found\n", "", 1},
    {"empty file", norm::bytes{}, {"{path}"}, "", "", 0},
    {"magic is case-sensitive", "norm" + norm::worked_example().substr(4), {"{path}"}, "", "", 0},
    {"shorter than the magic", norm::bytes("NOR"), {"{path}"}, "", "", 0},
    {"no ranges", norm::header(0) + norm::range(1, 1, {{}}), {"{path}"}, "", "", 0},
    {"empty range is followed directly by the next header",
     norm::table({norm::range(5, 4), norm::range(7, 7, {{0x13, 21, {0, 0, 0, 0, 1}}})}), {"{path}"},
     "  7: SRM floor_lowertolowest(0,0,0,0,1)\n", "", 0},
    {"zero range header beyond a short file", norm::header(1), {"{path}"}, zero_line, "", 0},
    {"more ranges claimed than the file holds", norm::header(3) + norm::range(10, 11, {{0x22, 10, {0, 16, 0, 0, 0}}}),
     {"{path}"}, " 10: S1  door_close(T,16,0,0,0)\n 11: W1  (0,0,0,0,0)\n" + zero_line + zero_line, "", 0},
    {"ranges in file order, repeats listed twice",
     norm::table({norm::range(300, 300, {{}}), norm::range(2, 2, {{}}), norm::range(300, 300, {{}})}), {"{path}"},
     "300: W1  (0,0,0,0,0)\n  2: W1  (0,0,0,0,0)\n300: W1  (0,0,0,0,0)\n", "", 0},
    {"numbers of four and five digits widen the field", norm::table({norm::range(9999, 10000, {{}, {}}),
                                                                     norm::range(65535, 65535, {{}})}),
     {"{path}"}, "9999: W1  (0,0,0,0,0)\n10000: W1  (0,0,0,0,0)\n65535: W1  (0,0,0,0,0)\n", "", 0},
    {"bytes past the image never count", padded(norm::worked_example(), 20000, '\xff'), {"{path}"}, worked_listing,
     "", 0},
    {"table that fills the image exactly",
     norm::table({norm::range(1, 0), norm::range(1, 0), norm::range(1, 0), norm::range(1, 0), norm::range(1, 0),
                  norm::range(1, 0), long_range(1458)}),
     {"{path}"}, long_listing(1458), "", 0},
    {"entries past the image are not listed, even when the file has them", norm::table({long_range(1463)}), {"{path}"},
     long_listing(1461), past_image, 1},
    {"range header past the image", norm::header(2) + long_range(1461) + norm::bytes(2, '\0'),
     {"{path}"}, long_listing(1461), past_image, 1},
    {"zero-filled ranges until the image ends", norm::header(65535), {"{path}"}, repeat(zero_line, 930), past_image,
     1},
    {"backward range stops the listing",
     norm::table({norm::range(10, 11, {{0x22, 10, {0, 16, 0, 0, 0}}, {0x32, 11, {0, 16, 0, 0, 0}}}),
                  norm::range(5, 3), norm::range(1, 1, {{}})}),
     {"{path}"}, worked_listing, "normlist: {path}: range 5 to 3 runs backwards\n", 1},
};

void PrintTo(const cli_case& c, std::ostream* os) { *os << c.name; }

class cli : public testing::TestWithParam<cli_case> {};

TEST_P(cli, exact_result)
{
    const cli_case& c = GetParam();
    std::string dir = run::temp_dir();
    std::string path = dir + "/table.norm";
    if (c.input)
        run::write_file(path, *c.input);
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(fill_in(a, dir, path));

    run::result r = run::tool(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, fill_in(c.out, dir, path));
    EXPECT_EQ(r.err, fill_in(c.err, dir, path));
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

INSTANTIATE_TEST_SUITE_P(cases, cli, testing::ValuesIn(cases), [](const testing::TestParamInfo<cli_case>& param_info) {
    std::string name;
    for (const char* p = param_info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(shipped_example, is_made_by_the_builder_and_lists_as_shown)
{
    std::string norm_path = std::string(SOURCE_DIR) + "/examples/sample.norm";
    EXPECT_EQ(run::read_file(norm_path), norm::sample());
    run::result r = run::tool({norm_path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, run::read_file(std::string(SOURCE_DIR) + "/examples/sample.txt"));
    EXPECT_EQ(r.err, "");
}

class output_failure : public testing::Test {
protected:
    void SetUp() override
    {
        dir = run::temp_dir();
        small = dir + "/small.norm";
        large = dir + "/large.norm";
        run::write_file(small, norm::worked_example());
        run::write_file(large, norm::largest());
    }
    void TearDown() override
    {
        std::remove(small.c_str());
        std::remove(large.c_str());
        rmdir(dir.c_str());
    }
    std::string dir, small, large;
};

TEST_F(output_failure, full_device_is_a_write_error)
{
    // The small listing fails only when stdout is flushed, the large one
    // already while it is written; the message fails like the listing.
    for (const std::string& args : {small, large, dir + "/missing"}) {
        run::result r = run::tool({args}, {run::out_to::dev_full});
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.err, "normlist: write error: No space left on device\n") << args;
    }
}

TEST_F(output_failure, closed_stdout_is_a_write_error)
{
    run::result r = run::tool({small}, {run::out_to::closed});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "normlist: write error: Bad file descriptor\n");
}

TEST_F(output_failure, reader_gone_ends_quietly_by_sigpipe)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    run::result r = run::tool({large}, {run::out_to::given_fd, fds[1]});
    close(fds[1]);
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    EXPECT_EQ(r.err, "");
}

TEST(input, pipe_is_read_only_up_to_the_image_and_never_to_its_end)
{
    // The writer stays open, so waiting for the end of the file would hang.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    norm::bytes data = padded(norm::worked_example(), IMAGE_SIZE, '\0') + "left over";
    ASSERT_EQ(write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));

    run::result r = run::tool({"/dev/stdin"}, {run::out_to::file, -1, fds[0]});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, worked_listing);
    EXPECT_EQ(r.err, "");

    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    char rest[32] = {};
    EXPECT_EQ(read(fds[0], rest, sizeof rest), 9);
    EXPECT_STREQ(rest, "left over");
    close(fds[0]);
    close(fds[1]);
}

} // namespace
