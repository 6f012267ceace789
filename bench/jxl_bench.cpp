// Decoding a JPEG XL file with our reader (open_memory: the pixels in an Image with their
// profile and metadata), timed as djxl times its own decoding, so that bench/run-jxl can set
// the two side by side at one thread count.
//
//   velumo_jxl_bench [--runs N] FILE...     (bench/run-jxl makes the file from the photo)
//
// Prints "name ours_ms" per file: the median wall time of N decodes after an untimed one (the
// decoder's threads make CPU time the wrong measure against djxl's wall-clock speed).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file_bench.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"

int main(int argc, char** argv) {
    const auto [runs, files] = bench::file_args(argc, argv);
    if (files.empty()) {
        std::fprintf(stderr, "usage: velumo_jxl_bench [--runs N] FILE...\n");
        return 2;
    }
    for (const std::string& file : files) {
        const auto data = std::make_shared<const imaging::Bytes>(imaging::read_file(file));
        volatile size_t sink = imaging::open_memory(data).data()[0];
        const double ms = bench::median_ms(
            runs,
            [&] {
                imaging::Image img = imaging::open_memory(data);
                sink = sink + img.data()[0];
            },
            bench::wall_ms);
        std::printf("%s %.1f\n", std::filesystem::path(file).filename().string().c_str(), ms);
    }
    return 0;
}
