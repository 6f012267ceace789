// What a written file carries of the document's metadata: the EXIF block, the XMP packet and
// the colour profile follow the picture into every format whose writer takes them, whatever
// format the document was read from or last saved as. The written picture is always the
// upright one, so its EXIF and XMP say orientation 1; its EXIF size fields say the written
// size, and a thumbnail goes once the pixels are no longer the file's. Shared by Save and
// Export for Web.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "imaging/codecs/registry.h"
#include "imaging/image.h"
#include "imaging/mode.h"

namespace core {

// Where the document's picture came from, as far as its metadata is concerned.
struct PictureOrigin {
    // The format of the file it was read from; empty for a picture made in memory (new,
    // pasted), which has no metadata of a file to pass on. A later Save does not change it.
    std::string format;
    // Its pixels are no longer the file's: edited, or turned upright when opened. The EXIF
    // thumbnail (a small copy of the stored pixels) is stale then.
    bool edited = false;
    // The file it was read from, with its size and modification time at the reading, until a
    // save replaces that file; empty for a picture made in memory. A lossless JPEG XL stores an
    // unedited JPEG's own data from it.
    std::filesystem::path file;
    uintmax_t file_size = 0;
    std::filesystem::file_time_type file_time{};
};

// What the writer is given.
struct MetadataPlan {
    bool exif = false;       // the EXIF block, with orientation 1 and the written size
    bool thumbnail = false;  // with its thumbnail
    bool xmp = false;        // the XMP packet, with tiff:Orientation 1
    bool icc = false;        // the colour profile, when it fits the written mode
    bool operator==(const MetadataPlan&) const = default;
};

// The rule: from a picture of `origin`, a file of `target_format` (a writer's format name)
// carries what its writer takes (JPEG, JXL, PNG, WEBP, AVIF and TIFF take all three; other formats
// none), the thumbnail only while the picture is unedited (the TIFF writer leaves it out).
MetadataPlan metadata_plan(const PictureOrigin& origin, std::string_view target_format);

// Whether an ICC profile describes the colour space the pixels of `mode` are in: RGB for
// 'RGB', 'RGBA', 'P' and 'PA', grey for 'L', 'LA', '1' and 'I;16', CMYK for 'CMYK'. A profile
// that does not fit would make other programs refuse or misread the file.
bool profile_fits_mode(std::span<const uint8_t> icc, imaging::Mode mode);

// Sets the encoder options "exif", "xmp" and "icc_profile" as `plan` says for `written` (the
// image handed to the encoder, upright, in its final mode and size), from the metadata in the
// info of `doc`. "icc_profile" is always set (empty for none), so that no writer adds a profile
// the plan left out. An EXIF block that cannot be read is left out.
void add_metadata_options(imaging::SaveOptions& options, const imaging::Image& doc,
                          const imaging::Image& written, const MetadataPlan& plan);

// An EXIF block without location and camera details: the GPS data, the camera's and the
// lens's serial numbers, the camera owner's name and the maker notes. Throws imaging::Error
// when the block cannot be read.
imaging::Bytes exif_without_private_details(std::span<const uint8_t> block);

}  // namespace core
