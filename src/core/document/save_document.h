// Writing the document as the Save command does: the options panel's choices turned into
// encoder options, the image made fit for the chosen format (colour reduction, mode rules,
// icon sizes, JPEG metadata, the transparent palette entry), encoded into memory and only then
// put in place of the target file, so a failed save never touches an existing file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/jxl_save.h"
#include "core/formats/save_metadata.h"
#include "imaging/codecs/registry.h"
#include "imaging/image.h"

namespace core {

// The options panel's controls by role, with the panel's initial states. Indices are list
// positions; sliders are their positions.
struct SaveChoices {
    std::string format;  // row of the type list, e.g. "PNG"

    struct Avif {
        int quality = 75;
        int subsampling = 2;  // "4:4:4", "4:2:2", "4:2:0", "4:0:0"
        bool animation = false;
    } avif;
    struct Dds {
        int pixel_format = 0;  // "DXT1", "DXT3", "DXT5", "BC2", "BC3", "BC5"
    } dds;
    struct Gif {
        int colors = 0;  // 256, 128, 16 colours, grey
        bool interlaced = false;
        bool animation = false;
    } gif;
    struct Icns {
        bool all_sizes = true;
    } icns;
    struct Ico {
        bool packed = false;
        bool all_sizes = true;
    } ico;
    struct Jpeg {
        int quality = 75;
        int subsampling = 0;  // "Auto", "4:4:4", "4:2:2", "4:2:0"
        bool optimize = false;
        bool progressive = false;
    } jpeg;
    struct Jpeg2000 {
        bool lossless = false;
        int quality = 100;
    } jpeg2000;
    struct Jxl {
        int quality = 90;  // 1-100, 90 being distance 1.0
        int effort = 7;    // 1-9, the effort list's position + 1
        bool lossless = false;
        bool animation = false;
    } jxl;
    struct Pdf {
        std::string title;   // UTF-8
        std::string author;  // UTF-8
        std::optional<int> resolution;
        bool all_frames = false;
    } pdf;
    struct Png {
        int colors = 0;  // true colour, 256, 128, 16 colours, grey
        int compression = 6;
        bool optimize = false;
        bool animation = false;
    } png;
    struct Tiff {
        int compression = 0;  // "None", "LZW", "Deflate", "JPEG", "Packbits"
        int quality = 75;
        bool all_frames = false;
    } tiff;
    struct Webp {
        int quality = 80;
        bool lossless = false;
        bool animation = false;
    } webp;
};

// The lists' texts, in list order.
extern const std::vector<std::string_view> AVIF_SUBSAMPLING_TEXTS;
extern const std::vector<std::string_view> DDS_PIXEL_FORMAT_TEXTS;
extern const std::vector<std::string_view> GIF_COLOR_TEXTS;
extern const std::vector<std::string_view> JPEG_SUBSAMPLING_TEXTS;
extern const std::vector<std::string_view> PNG_COLOR_TEXTS;
extern const std::vector<std::string_view> TIFF_COMPRESSION_TEXTS;
// The TIFF list position that makes the quality slider matter.
inline constexpr int TIFF_COMPRESSION_JPEG = 3;

// The type row the dialog starts on: the document's format when it is writable, else PNG.
int initial_save_filter_index(std::string_view document_format);
// The name the dialog starts with: the document's path without its extension, else "image".
std::filesystem::path initial_save_path(const std::filesystem::path& filename);
// The format of a 1-based type row, or empty for a row outside the table.
std::string_view save_format_at(int filter_index);

// The PDF resolution edit's text: nothing when it is empty (blanks aside), else a whole number
// of dots per inch from 1 to 10000; anything else is an Error saying so.
std::optional<int> pdf_resolution_from_text(std::string_view text);

// The icon sizes box: off and greyed for a document of several sizes (all of them are written
// then), else on.
bool has_several_sizes(const imaging::Image& img);

// True when the choices ask for every frame of the document.
bool wants_all_frames(const SaveChoices& choices);

// The encoder options the choices give, for a document image `doc` (its `duration`,
// `background` and `sizes` entries). Frames, icon preparation and a JPEG XL's original JPEG
// (jpeg_options) are added by encode_for_save.
imaging::SaveOptions encoder_options(const SaveChoices& choices, const imaging::Image& doc);

// A lossless JPEG XL of a document that is an unedited JPEG (jpeg_source_of) gets `jpeg_source`:
// the JPEG file's own data, stored instead of the pixels and restorable byte for byte.
void add_jpeg_source(imaging::SaveOptions& options, const SaveChoices& choices,
                     std::string_view encoder, const PictureOrigin& origin,
                     const JpegCheck& accepts = jxl_takes_jpeg);

// The encoder a written file gets: the writable format its extension names (any letter case),
// else the chosen row's format for an extension of no row. RAW is written whatever the
// extension when it is the chosen row; a typed ".raw" under another row is an Error.
std::string save_encoder_for(const std::filesystem::path& path, std::string_view chosen);

// The pixel data with no header: rows top to bottom, channels interleaved in the mode's order,
// 8 bits each; '1' packed 8 pixels to a byte, most significant bit first, a set bit white.
imaging::Bytes raw_pixel_bytes(const imaging::Image& image);

// Frames after the current one of a multi-frame document, each fit to be a document. The Save
// command supplies them by stepping through the document's file; nothing when there are none.
using FrameSupplier = std::function<std::vector<imaging::Image>()>;

// The file's bytes for `doc` written with `choices` by the encoder `encoder` (see
// save_encoder_for), with the metadata that metadata_plan gives for a picture of `origin`.
// `doc` may be switched between icon sizes and have its transparent palette entry hold the
// file's colour while this runs; it is left as it was. Throws imaging::Error.
imaging::Bytes encode_for_save(imaging::Image& doc, const SaveChoices& choices,
                               std::string_view encoder, const FrameSupplier& frames = {},
                               const PictureOrigin& origin = {});

// The whole save: encodes, then replaces `path` at once. On any failure the exception passes
// on and an existing file at `path` is as it was.
void save_document(imaging::Image& doc, const std::filesystem::path& path,
                   const SaveChoices& choices, const FrameSupplier& frames = {},
                   const PictureOrigin& origin = {});

// After a save the document names the written format, unless its frames or sizes are still
// read from the file it was opened from (their reading depends on that file's format).
void take_saved_format(imaging::Image& img, std::string_view format);

// Copies of frames 1 .. count-1 of `img`, stepped through in place and each made fit to be a
// document (as read from `path`); `img` is back on the frame it showed afterwards.
std::vector<imaging::Image> following_frames(imaging::Image& img,
                                             const std::filesystem::path& path);

}  // namespace core
