// The listing written the plain way, for the benchmark to measure the real
// formatter against: the same walk, an output buffer of the same size
// flushed at the same points, and each field written by itself, numbers by
// division.
#pragma once

#include <cstdio>

#include "listing/norm_table.hpp"

// Lists the table in image, IMAGE_SIZE bytes, on out, as dump_table lists it
// from the image's first byte.
listing_result plain_dump_table(const unsigned char* image, std::FILE* out);
