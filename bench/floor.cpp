// floor FILE: the least that listing FILE can cost. Loads the image as
// normlist does, then writes a listing finished at compile time with one
// write. bench/run builds it with the listing that normlist printed for FILE
// in floor_listing.inc, as a string literal.
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "listing/norm_table.hpp"

namespace {

unsigned char image[IMAGE_SIZE];

constexpr std::string_view listing =
#include "floor_listing.inc"
    ;

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr)
        return 1;
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::fread(image, 1, sizeof image, file);
    std::fclose(file);
    return write(STDOUT_FILENO, listing.data(), listing.size()) == static_cast<ssize_t>(listing.size()) ? 0 : 1;
}
