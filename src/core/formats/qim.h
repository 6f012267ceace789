// QIM, Velumo's own image container: a small header, the palette of palette images, the pixel
// samples as they lie in memory (optionally one zlib stream), then an optional EXIF block.
// Any mode is stored as it is, so an image survives a save and reload without conversion.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "imaging/codecs/registry.h"
#include "imaging/error.h"
#include "imaging/image.h"

namespace core::qim {

// The error of a damaged QIM file.
class QIMFormatError : public imaging::Error {
  public:
    using imaging::Error::Error;
};

// Values of the header's compression byte and of the writer's `compression` option.
enum class Compression : int { UNCOMPRESSED = 0, DEFLATE = 1 };

// Detection: "QM", 0, 0 or "QM", 0, 1.
bool _accept(std::span<const uint8_t> head);
// Decodes a whole file; the result has the palette and `transparency` of palette images and the
// `exif` entry when the file ends with an EXIF block.
imaging::Image _open(std::span<const uint8_t> data);
// Encodes with the option `compression` (0 or 1, default 1).
void _save(const imaging::Image& image, imaging::Bytes& out, const imaging::SaveOptions& options);

// The EXIF block (beginning with "Exif") of a QIM file without decoding its pixels, or nullopt
// when it has none. Throws QIMFormatError("Bad QIM file") for a missing or short file.
std::optional<imaging::Bytes> get_exif_data(const std::filesystem::path& filename);

// Registers the reader, writer and ".qim" with the codec registry.
void register_qim();

}  // namespace core::qim
