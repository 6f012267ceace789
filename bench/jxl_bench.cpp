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

#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"

int main(int argc, char** argv) {
    int runs = 5;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            files.push_back(arg);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: velumo_jxl_bench [--runs N] FILE...\n");
        return 2;
    }
    for (const std::string& file : files) {
        const auto data = std::make_shared<const imaging::Bytes>(imaging::read_file(file));
        volatile size_t sink = imaging::open_memory(data).data()[0];
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            imaging::Image img = imaging::open_memory(data);
            sink = sink + img.data()[0];
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        std::sort(times.begin(), times.end());
        std::printf("%s %.1f\n", std::filesystem::path(file).filename().string().c_str(),
                    times[times.size() / 2]);
    }
    return 0;
}
