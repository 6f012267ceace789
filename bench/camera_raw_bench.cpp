// Developing a camera raw file: our reader (open_memory: LibRaw's development, the pixels in an
// Image with the camera's EXIF) against the calls dcraw_emu -w makes to LibRaw up to the
// picture it writes (open, unpack, dcraw_process, the 8-bit picture in memory), on the same
// bytes in the same process; and the embedded preview (camera_raw_preview) beside them.
//
//   velumo_camera_raw_bench [--runs N] FILE...   (bench/run-camera-raw makes the DNG)
//
// Prints "name ours_ms libraw_ms ratio" per file: the median of N runs of process CPU time
// (every thread counted), then "preview_<file> ms" for the embedded preview.
#include <libraw/libraw.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "file_bench.h"
#include "imaging/codecs/camera_raw.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"

namespace {

using bench::median_ms;

// dcraw_emu -w up to its output: the camera's white balance, LibRaw's other defaults.
size_t libraw_develop(const imaging::Bytes& data) {
    libraw_data_t* lr = libraw_init(0);
    size_t sum = 0;
    lr->params.use_camera_wb = 1;
    if (libraw_open_buffer(lr, const_cast<uint8_t*>(data.data()), data.size()) == LIBRAW_SUCCESS &&
        libraw_unpack(lr) == LIBRAW_SUCCESS && libraw_dcraw_process(lr) == LIBRAW_SUCCESS) {
        int code = 0;
        if (libraw_processed_image_t* p = libraw_dcraw_make_mem_image(lr, &code)) {
            sum = p->data[0] + p->data_size;
            libraw_dcraw_clear_mem(p);
        }
    }
    libraw_close(lr);
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    const auto [runs, files] = bench::file_args(argc, argv);
    if (files.empty()) {
        std::fprintf(stderr, "usage: velumo_camera_raw_bench [--runs N] FILE...\n");
        return 2;
    }
    std::printf("%-24s %9s %10s %6s\n", "name", "ours_ms", "libraw_ms", "ratio");
    for (const std::string& file : files) {
        const auto data = std::make_shared<const imaging::Bytes>(imaging::read_file(file));
        const std::string name = std::filesystem::path(file).filename().string();
        volatile size_t sink = 0;
        // One untimed round of each first: the allocator's first hand-outs are not measured.
        sink = sink + imaging::open_memory(data).data()[0] + libraw_develop(*data);
        const double ours = median_ms(runs, [&] {
            imaging::Image img = imaging::open_memory(data);
            sink = sink + img.data()[0];
        });
        const double theirs = median_ms(runs, [&] { sink = sink + libraw_develop(*data); });
        std::printf("%-24s %9.1f %10.1f %6.2f\n", ("decode_" + name).c_str(), ours, theirs,
                    ours / theirs);
        const double preview = median_ms(runs, [&] {
            if (auto p = imaging::camera_raw_preview(*data)) sink = sink + p->image.data()[0];
        });
        std::printf("%-24s %9.1f\n", ("preview_" + name).c_str(), preview);
    }
    return 0;
}
