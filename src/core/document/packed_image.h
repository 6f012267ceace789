// An image kept compressed: its pixels deflated in bands of rows, each row stored as its
// difference from the row above, beside the mode, palette, info, format and frames it needs to
// come back exactly. Photos shrink to a quarter or a fifth; flat pictures to almost nothing.
// The compressed bytes live in memory or in a scratch file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/document/spill_file.h"
#include "imaging/image.h"

namespace core {

// The compressed pixel bytes, held in memory or stored in a scratch file (released there
// when this goes away).
class PackedBytes {
  public:
    explicit PackedBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    PackedBytes(std::shared_ptr<SpillFile> file, SpillFile::Extent extent)
        : file_(std::move(file)), extent_(extent) {}
    ~PackedBytes();
    PackedBytes(const PackedBytes&) = delete;
    PackedBytes& operator=(const PackedBytes&) = delete;

    bool in_memory() const { return !file_; }
    size_t size() const { return file_ ? static_cast<size_t>(extent_.size) : bytes_.size(); }
    // The bytes: those held, or those read back from the file into `buffer`.
    std::span<const uint8_t> get(std::vector<uint8_t>& buffer) const;

  private:
    std::vector<uint8_t> bytes_;
    std::shared_ptr<SpillFile> file_;
    SpillFile::Extent extent_;
};

struct PackedImage {
    imaging::Mode mode = imaging::Mode::L;
    int width = 0;
    int height = 0;
    imaging::Palette palette;
    std::shared_ptr<const imaging::InfoMap> info;
    std::string format;
    std::shared_ptr<imaging::FrameSource> frames;
    int frame_index = 0;
    // Rows per band (the last may have fewer) and the compressed size of each band; the bands
    // follow one another in `bytes`.
    int band_rows = 0;
    std::vector<uint32_t> band_sizes;
    std::shared_ptr<const PackedBytes> bytes;

    // Bytes of memory the compressed pixels take (0 once they are in a file).
    size_t memory_bytes() const { return bytes && bytes->in_memory() ? bytes->size() : 0; }
};

// Compresses `image`. `same_info`, when equal to the image's info, is shared instead of
// copied: consecutive edits mostly carry the same metadata. Bands hold about `band_bytes`
// each. Throws std::bad_alloc when memory runs out.
PackedImage pack_image(const imaging::Image& image,
                       std::shared_ptr<const imaging::InfoMap> same_info = nullptr,
                       size_t band_bytes = size_t{4} << 20);

// The image back, pixel for pixel, with mode, palette, info, format and frame position.
// Bands are inflated on several threads for a large image. Throws std::bad_alloc or
// imaging::Error (out of memory, unreadable scratch file, damaged data).
imaging::Image unpack_image(const PackedImage& packed);

// The same packed image with its compressed bytes moved into `file`; throws imaging::Error
// when the file cannot take them.
PackedImage spill_packed_image(const PackedImage& packed, const std::shared_ptr<SpillFile>& file);

}  // namespace core
