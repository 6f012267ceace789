// Decoding a HEIC or AVIF file: our reader (open_memory, the pixels in an Image with their
// metadata) against libheif's own decode to interleaved RGB, the call heif-convert makes
// before it writes its output, on the same bytes in the same process. An AVIF sequence
// (--sequence FILE) is decoded frame by frame against `avifdec --info`, which decodes every
// frame too, run as a child process.
//
//   velumo_heif_bench [--runs N] FILE... [--sequence FILE]...   (bench/run-heif makes them)
//
// Prints "name ours_ms peer_ms ratio" per file: the median of N runs of CPU time (every
// decoding thread counted; the child's for avifdec), so a shared machine's other work is not
// measured.
#include <libheif/heif.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "file_bench.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"

namespace {

using bench::median_ms;

// What heif-convert does up to the pixels it writes: read, primary image, RGB(A) 8 bits.
size_t libheif_decode(const imaging::Bytes& data) {
    heif_context* ctx = heif_context_alloc();
    size_t sum = 0;
    heif_image_handle* handle = nullptr;
    if (heif_context_read_from_memory_without_copy(ctx, data.data(), data.size(), nullptr).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(ctx, &handle).code == heif_error_Ok) {
        const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
        heif_decoding_options* options = heif_decoding_options_alloc();
        options->convert_hdr_to_8bit = 1;
        heif_image* image = nullptr;
        if (heif_decode_image(handle, &image, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                              options)
                .code == heif_error_Ok) {
            int stride = 0;
            const uint8_t* p =
                heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
            sum = p ? p[0] + static_cast<size_t>(stride) : 0;
            heif_image_release(image);
        }
        heif_decoding_options_free(options);
        heif_image_handle_release(handle);
    }
    heif_context_free(ctx);
    return sum;
}

double children_cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Every frame of a sequence through our reader.
void decode_frames(const std::shared_ptr<const imaging::Bytes>& data, volatile size_t& sink) {
    imaging::Image img = imaging::open_memory(data);
    for (int i = 0; i < img.frame_count(); ++i) {
        img.seek(i);
        sink = sink + img.data()[0];
    }
}

double avifdec_ms(int runs, const std::string& file) {
    const std::string command = "/usr/bin/avifdec -j all --info '" + file + "' >/dev/null";
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = children_cpu_ms();
        if (std::system(command.c_str()) != 0) return 0;
        times.push_back(children_cpu_ms() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::vector<std::string> files, sequences;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--sequence" && i + 1 < argc)
            sequences.push_back(argv[++i]);
        else
            files.push_back(arg);
    }
    if (files.empty() && sequences.empty()) {
        std::fprintf(stderr, "usage: velumo_heif_bench [--runs N] FILE... [--sequence FILE]...\n");
        return 2;
    }
    heif_init(nullptr);
    std::printf("%-24s %9s %10s %6s\n", "name", "ours_ms", "peer_ms", "ratio");
    for (const std::string& file : files) {
        const auto data = std::make_shared<const imaging::Bytes>(imaging::read_file(file));
        volatile size_t sink = 0;
        // One untimed round of each first: the first decode in a process pays for the
        // decoders' set-up and for memory the allocator has not handed out yet.
        sink = sink + imaging::open_memory(data).data()[0] + libheif_decode(*data);
        const double ours = median_ms(runs, [&] {
            imaging::Image img = imaging::open_memory(data);
            sink = sink + img.data()[0];
        });
        const double theirs = median_ms(runs, [&] { sink = sink + libheif_decode(*data); });
        std::printf("%-24s %9.1f %10.1f %6.2f\n",
                    ("decode_" + std::filesystem::path(file).filename().string()).c_str(), ours,
                    theirs, ours / theirs);
    }
    for (const std::string& file : sequences) {
        const auto data = std::make_shared<const imaging::Bytes>(imaging::read_file(file));
        volatile size_t sink = 0;
        decode_frames(data, sink);
        const double ours = median_ms(runs, [&] { decode_frames(data, sink); });
        const double theirs = avifdec_ms(runs, file);
        std::printf("%-24s %9.1f %10.1f %6.2f\n",
                    ("frames_" + std::filesystem::path(file).filename().string()).c_str(), ours,
                    theirs, theirs > 0 ? ours / theirs : 0.0);
    }
    return 0;
}
