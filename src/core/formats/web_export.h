// Export for the web: the six formats with their settings pages, how an image is prepared and
// encoded for each, and the texts of the export dialog (title, size captions, proposed name).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/formats/save_metadata.h"
#include "imaging/codecs/registry.h"
#include "imaging/image.h"
#include "imaging/info.h"

namespace core {

// Tab order of the dialog.
enum class WebFormat { JPEG, PNG, GIF, WEBP, AVIF, JXL };
inline constexpr int WEB_FORMAT_COUNT = 6;

// The format names of the image library, the tab texts and the file extensions.
inline constexpr std::array<std::string_view, WEB_FORMAT_COUNT> FILE_TYPES{"JPEG", "PNG",  "GIF",
                                                                           "WEBP", "AVIF", "JXL"};
inline constexpr std::array<std::string_view, WEB_FORMAT_COUNT> WEB_TAB_TEXTS{
    "JPEG", "PNG", "GIF", "WEBP", "AVIF", "JPEG XL"};
inline constexpr std::array<std::string_view, WEB_FORMAT_COUNT> FILE_EXT{".jpg",  ".png",  ".gif",
                                                                         ".webp", ".avif", ".jxl"};

inline std::string_view web_format_name(WebFormat f) {
    return FILE_TYPES[static_cast<size_t>(f)];
}

// The list texts of the pages, in list order.
inline constexpr std::array<std::string_view, 4> JPEG_SUBSAMPLING_ITEMS{"Auto", "4:4:4", "4:2:2",
                                                                        "4:2:0"};
inline constexpr std::array<std::string_view, 5> PNG_COLOR_MODE_ITEMS{
    "True Color", "256 Colors Palette", "128 Colors Palette", "16 Colors Palette",
    "Grayscale Palette"};
inline constexpr std::array<std::string_view, 4> GIF_COLOR_MODE_ITEMS{
    "256 Colors Palette", "128 Colors Palette", "16 Colors Palette", "Grayscale Palette"};
inline constexpr std::array<std::string_view, 4> AVIF_SUBSAMPLING_ITEMS{"4:4:4", "4:2:2", "4:2:0",
                                                                        "4:0:0"};

// Highest value of each page's number (quality or compression level).
inline constexpr int WEB_QUALITY_MAX = 100;
inline constexpr int PNG_COMPRESSION_MAX = 9;

// Everything the six pages hold; list choices are indices into the lists above. The defaults
// are the dialog's initial state.
struct WebSettings {
    int jpeg_quality = 75;
    int jpeg_subsampling = 0;  // Auto
    bool jpeg_optimize = false;
    bool jpeg_progressive = false;
    int png_color_mode = 0;  // True Color
    int png_compression = 6;
    bool png_optimize = false;
    int gif_color_mode = 0;  // 256 colours
    bool gif_interlace = false;
    int webp_quality = 80;
    bool webp_lossless = false;
    int avif_quality = 75;
    int avif_subsampling = 2;  // 4:2:0
    int jxl_quality = 90;      // distance 1.0 (jxl_save.h)
    int jxl_effort = 7;        // 1-9
    // Shared by every page: a picture with a colour profile is converted to sRGB, the web's
    // colour space, unless the original profile is kept (and written with the picture).
    bool keep_profile = false;
    // The EXIF block loses its GPS data, serial numbers, owner name and maker notes, and the
    // XMP packet (which repeats them) is left out.
    bool remove_private = true;

    bool operator==(const WebSettings&) const = default;
};

// A number typed into a page's edit, limited to the page's maximum (100, or 9 for PNG).
inline int clamp_web_number(long long value, int max) {
    return value > max ? max : value < 0 ? 0 : static_cast<int>(value);
}

// The encoder options of a format's page.
imaging::SaveOptions web_save_options(WebFormat format, const WebSettings& settings);

// The image as it is handed to the encoder: modes the format cannot take converted, and the
// colour reductions of the PNG and GIF pages applied. A converted copy, or nothing when the
// image goes to the encoder as it is.
std::optional<imaging::Image> web_prepared_image(const imaging::Image& image, WebFormat format,
                                                 const WebSettings& settings);

// The picture that goes to the web: converted to sRGB (imaging::profile_to_srgb) unless the
// settings keep the profile or it has none that can be used; nothing when it goes as it is.
std::optional<imaging::Image> web_colour_image(const imaging::Image& image,
                                               const WebSettings& settings);

// The file's bytes for `image` in `format` with the page's settings, carrying the metadata
// that metadata_plan gives for a picture of `origin` as the settings filter it. Throws
// imaging::Error.
imaging::Bytes encode_for_web(const imaging::Image& image, WebFormat format,
                              const WebSettings& settings, const PictureOrigin& origin = {});

// Reads encoded bytes back, accepting only `format`. Throws imaging::Error.
imaging::Image decode_web(std::shared_ptr<const imaging::Bytes> bytes, WebFormat format);

// The size shown for the original: the file's size on disk when the document has a file, else
// the unencoded size (width x height x bpp / 8 bytes).
uint64_t web_source_size(std::optional<uint64_t> file_size, int width, int height, int bpp);

// "{name} ({w} x {h} x {bpp} BPP) - Save for Web" with the file's name without its folder, or
// "QIM image (...)" for a document without a file (an empty path).
std::string web_dialog_title(const std::filesystem::path& filename, int width, int height, int bpp);

// "Original image: 30,000 bytes (29.30 KiB)" and "Optimized image: ..." with the given
// separators.
enum class WebView { original, optimized };
std::string web_size_caption(WebView view, uint64_t n, std::string_view decimal_point = ".",
                             std::string_view thousands_separator = ",");

// The name first proposed for the file: the document's path with the format's extension in
// place of its own, or "image" with it when the path is empty.
std::filesystem::path web_initial_path(const std::filesystem::path& filename, WebFormat format);

}  // namespace core
