// Fuzz target for the JPEG reader, and for the reduced decode of the quick preview (which keeps
// only a window of a progressive file's coefficients), from memory and from a file: read from a
// file (sought over where libjpeg skips) it must give what it gives from memory.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "fuzz_reader.h"
#include "imaging/codecs/jpeg.h"

namespace {

std::optional<imaging::JpegPreview> reduced(const auto& input, int denominator) {
    try {
        return imaging::decode_jpeg_reduced(input, denominator);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The input written out for the decode from a file; removed when the fuzzer ends.
struct ScratchFile {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("velumo_fuzz_jpeg_" + std::to_string(getpid()));
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

const std::filesystem::path& scratch_file() {
    static const ScratchFile file;
    return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // First: it sets the pixel budget, which the reduced decode checks too.
    velumo_fuzz::read_with("JPEG", data, size);
    // The reduction comes from the data, so every scale is reached.
    const int denominator = 1 << (size % 4);
    const std::optional<imaging::JpegPreview> from_memory =
        reduced(std::span<const uint8_t>(data, size), denominator);

    std::FILE* file = std::fopen(scratch_file().c_str(), "wb");
    if (!file) return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) return 0;
    const std::optional<imaging::JpegPreview> from_file = reduced(scratch_file(), denominator);
    if (from_memory.has_value() != from_file.has_value()) __builtin_trap();
    if (from_memory) {
        const imaging::Image& a = from_memory->image;
        const imaging::Image& b = from_file->image;
        if (a.mode() != b.mode() || a.width() != b.width() || a.height() != b.height() ||
            std::memcmp(a.data(), b.data(), a.byte_size()) != 0)
            __builtin_trap();
    }
    return 0;
}
