// Times every registered operation as the median of N runs on one thread and prints
// "name milliseconds" lines for bench/report.py to join with Pillow's. The clock is the
// process's CPU time, as on the Python side: on a machine shared with builds, wall time mostly
// measures the other processes.
//
//   velumo_bench --data DIR [--runs N] [--filter SUBSTRING] [--dump OUTDIR]
//                [--threads N] [--wall]
//
// --threads sets the worker pool's thread count (1 unless given: the rows against Pillow are
// single-threaded); --wall measures wall time instead, for bench/run-threads, which compares
// the same rows at 1 thread and at several.
//
// With --dump nothing is timed: each row runs once and its result is written as OUTDIR/NAME.raw
// (the pixel rows, as the image stores them) and OUTDIR/NAME.txt ("mode width height"), for
// bench/parity.py to compare with Pillow's. A palette result is written as its RGB conversion,
// since two quantizers may pick the same colours in another order. Encode rows are skipped: their
// result is only a token (the sizes are reported by bench/run-codecs).
//
// DIR holds photo.rgb, photo.rgba, photo.l (raw pixels) and photo.size ("width height"), made
// by bench/prepare.py so that decoding is never part of a measurement.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench.h"
#include "imaging/ops/convert.h"
#include "imaging/pool.h"

namespace {

imaging::Image load_raw(const std::string& path, imaging::Mode mode, int w, int h) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(f), {}};
    imaging::Image img(mode, w, h);
    if (bytes.size() != img.byte_size())
        throw imaging::Error(path + ": expected " + std::to_string(img.byte_size()) + " bytes");
    std::memcpy(img.data(), bytes.data(), bytes.size());
    return img;
}

double clock_ms(bool wall) {
    timespec ts{};
    clock_gettime(wall ? CLOCK_MONOTONIC : CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void dump(const std::string& dir, const std::string& name, const imaging::Image& result) {
    imaging::Image rgb;
    if (result.mode() == imaging::Mode::P) rgb = imaging::convert(result, imaging::Mode::RGB);
    const imaging::Image& img = result.mode() == imaging::Mode::P ? rgb : result;
    const size_t row_bytes =
        static_cast<size_t>(img.width()) * imaging::bytes_per_pixel(img.mode());
    std::ofstream raw(dir + "/" + name + ".raw", std::ios::binary);
    for (int y = 0; y < img.height(); ++y)
        raw.write(reinterpret_cast<const char*>(img.row(y)),
                  static_cast<std::streamsize>(row_bytes));
    std::ofstream(dir + "/" + name + ".txt")
        << imaging::mode_name(img.mode()) << ' ' << img.width() << ' ' << img.height() << '\n';
    if (!raw) throw imaging::Error(dir + "/" + name + ".raw: cannot write");
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = "bench/data", filter, dump_dir;
    int runs = 5, threads = 1;
    bool wall = false;
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--wall")) {
            wall = true;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
        }
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--threads"))
            threads = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--data"))
            dir = argv[i + 1];
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--filter"))
            filter = argv[i + 1];
        else if (!std::strcmp(argv[i], "--dump"))
            dump_dir = argv[i + 1];
    }
    imaging::set_thread_count(threads);
    try {
        int w = 0, h = 0;
        std::ifstream(dir + "/photo.size") >> w >> h;
        bench::Inputs in{load_raw(dir + "/photo.rgb", imaging::Mode::RGB, w, h),
                         load_raw(dir + "/photo.rgba", imaging::Mode::RGBA, w, h),
                         load_raw(dir + "/photo.l", imaging::Mode::L, w, h)};
        for (const auto& op : bench::all_ops()) {
            if (!filter.empty() && op.name.find(filter) == std::string::npos) continue;
            if (!dump_dir.empty()) {
                if (op.name.find("_encode") == std::string::npos)
                    dump(dump_dir, op.name, op.run(in));
                continue;
            }
            std::vector<double> ms;
            size_t sink = 0;
            for (int r = 0; r < runs; ++r) {
                const double t0 = clock_ms(wall);
                imaging::Image out = op.run(in);
                const double t1 = clock_ms(wall);
                sink += out.byte_size();
                ms.push_back(t1 - t0);
            }
            std::sort(ms.begin(), ms.end());
            std::printf("%s %.2f\n", op.name.c_str(), ms[ms.size() / 2]);
            std::fflush(stdout);
            if (sink == 0) std::fprintf(stderr, "%s produced nothing\n", op.name.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velumo_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
