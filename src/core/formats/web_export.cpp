// Export for the web: per-format preparation and options, and the dialog's texts.
#include "core/formats/web_export.h"

#include <string>

#include "core/file_size_text.h"
#include "core/formats/jxl_save.h"
#include "core/formats/save_rules.h"
#include "imaging/checked.h"
#include "imaging/error.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/profile_to_srgb.h"

namespace core {
namespace {

using imaging::Image;
using imaging::Mode;

int clamp_index(int index, size_t count) {
    return index < 0 || static_cast<size_t>(index) >= count ? 0 : index;
}

// Colour counts of the palette choices shared by the PNG and GIF pages, indexed from the
// first palette choice; 0 stands for the grey palette.
constexpr int PALETTE_COLORS[] = {256, 128, 16, 0};

// First step of the palette choices: every mode becomes one of 'RGB', 'L' or 'P', the forms
// from which a reduced palette or grey is made.
std::optional<Mode> palette_base_mode(Mode mode) {
    switch (mode) {
        case Mode::RGBA:
        case Mode::CMYK:
            return Mode::RGB;
        case Mode::LA:
        case Mode::One:
            return Mode::L;
        case Mode::PA:
            return Mode::P;
        default:
            return std::nullopt;
    }
}

// The conversions of a palette choice (index into PALETTE_COLORS).
Image reduce_colors(const Image& image, int choice) {
    const std::optional<Mode> base = palette_base_mode(image.mode());
    Image converted;
    if (base) converted = imaging::convert(image, *base);
    const Image& source = base ? converted : image;
    const int colors = PALETTE_COLORS[choice];
    if (colors == 0) return imaging::convert(source, Mode::L);
    imaging::ConvertOptions options;
    options.palette_kind = imaging::PaletteKind::Adaptive;
    options.colors = colors;
    return imaging::convert(source, Mode::P, options);
}

std::optional<Mode> jpeg_mode(Mode mode) {
    switch (mode) {
        case Mode::RGBA:
        case Mode::P:
        case Mode::PA:
            return Mode::RGB;
        case Mode::LA:
        case Mode::One:  // JPEG has no 1-bit form; grey keeps the picture as it is
            return Mode::L;
        default:
            return std::nullopt;
    }
}

std::optional<Mode> png_true_color_mode(Mode mode) {
    if (mode == Mode::CMYK) return Mode::RGB;
    if (mode == Mode::PA) return Mode::P;
    return std::nullopt;
}

std::optional<Image> converted_to(const Image& image, std::optional<Mode> mode) {
    if (!mode) return std::nullopt;
    return imaging::convert(image, *mode);
}

std::string dimensions(int width, int height, int bpp) {
    return "(" + std::to_string(width) + " x " + std::to_string(height) + " x " +
           std::to_string(bpp) + " BPP)";
}

}  // namespace

imaging::SaveOptions web_save_options(WebFormat format, const WebSettings& s) {
    imaging::SaveOptions options;
    switch (format) {
        case WebFormat::JPEG:
            options.set("quality", s.jpeg_quality);
            options.set("optimize", s.jpeg_optimize ? 1 : 0);
            options.set("progressive", s.jpeg_progressive ? 1 : 0);
            // "Auto" leaves the choice to the encoder.
            if (int i = clamp_index(s.jpeg_subsampling, JPEG_SUBSAMPLING_ITEMS.size()); i > 0)
                options.set("subsampling", std::string(JPEG_SUBSAMPLING_ITEMS[i]));
            break;
        case WebFormat::PNG:
            options.set("compress_level", s.png_compression);
            options.set("optimize", s.png_optimize ? 1 : 0);
            break;
        case WebFormat::GIF:
            options.set("interlace", s.gif_interlace ? 1 : 0);
            break;
        case WebFormat::WEBP:
            options.set("quality", s.webp_quality);
            options.set("lossless", s.webp_lossless ? 1 : 0);
            break;
        case WebFormat::AVIF:
            options.set("quality", s.avif_quality);
            options.set("subsampling", std::string(AVIF_SUBSAMPLING_ITEMS[clamp_index(
                                           s.avif_subsampling, AVIF_SUBSAMPLING_ITEMS.size())]));
            break;
        case WebFormat::JXL:
            set_jxl_options(options, s.jxl_quality, false, s.jxl_effort);
            break;
    }
    return options;
}

std::optional<Image> web_prepared_image(const Image& image, WebFormat format,
                                        const WebSettings& s) {
    switch (format) {
        case WebFormat::JPEG:
            return converted_to(image, jpeg_mode(image.mode()));
        case WebFormat::PNG: {
            const int mode = clamp_index(s.png_color_mode, PNG_COLOR_MODE_ITEMS.size());
            if (mode == 0) return converted_to(image, png_true_color_mode(image.mode()));
            return reduce_colors(image, mode - 1);
        }
        case WebFormat::GIF:
            return reduce_colors(image, clamp_index(s.gif_color_mode, GIF_COLOR_MODE_ITEMS.size()));
        case WebFormat::WEBP:
        case WebFormat::AVIF:
            return std::nullopt;  // their encoders take every document mode
        case WebFormat::JXL:
            return converted_to(image, save_mode_for("JXL", image.mode()));  // as Save does
    }
    return std::nullopt;
}

std::optional<Image> web_colour_image(const Image& image, const WebSettings& s) {
    if (s.keep_profile) return std::nullopt;
    return imaging::profile_to_srgb(image);
}

imaging::Bytes encode_for_web(const Image& image, WebFormat format, const WebSettings& s,
                              const PictureOrigin& origin) {
    const std::optional<Image> srgb = web_colour_image(image, s);
    const Image& colours = srgb ? *srgb : image;
    const std::optional<Image> prepared = web_prepared_image(colours, format, s);
    const Image& written = prepared ? *prepared : colours;
    imaging::SaveOptions options = web_save_options(format, s);
    MetadataPlan plan = metadata_plan(origin, web_format_name(format));
    // Converted or not, the original profile goes only where it is kept.
    plan.icc = plan.icc && s.keep_profile;
    add_metadata_options(options, image, written, plan);
    if (s.remove_private) {
        options.erase("xmp");
        if (const imaging::InfoValue* exif = options.get("exif"); exif && exif->is_bytes()) {
            imaging::Bytes kept = exif_without_private_details(exif->as_bytes());
            options.set("exif", std::move(kept));
        }
    }
    return imaging::save_memory(written, web_format_name(format), options);
}

Image decode_web(std::shared_ptr<const imaging::Bytes> bytes, WebFormat format) {
    const std::string name(web_format_name(format));
    return imaging::open_memory(std::move(bytes), std::span<const std::string>(&name, 1));
}

uint64_t web_source_size(std::optional<uint64_t> file_size, int width, int height, int bpp) {
    if (file_size) return *file_size;
    if (width <= 0 || height <= 0 || bpp <= 0) return 0;
    return imaging::checked_mul(static_cast<size_t>(width), static_cast<size_t>(height),
                                static_cast<size_t>(bpp)) /
           8;
}

std::string web_dialog_title(const std::filesystem::path& filename, int width, int height,
                             int bpp) {
    std::string name = "QIM image";
    if (!filename.empty()) {
        const std::u8string utf8 = filename.filename().u8string();
        name.assign(utf8.begin(), utf8.end());
    }
    return name + " " + dimensions(width, height, bpp) + " - Save for Web";
}

std::string web_size_caption(WebView view, uint64_t n, std::string_view decimal_point,
                             std::string_view thousands_separator) {
    const char* label = view == WebView::original ? "Original image: " : "Optimized image: ";
    return label + group_digits(n, thousands_separator) + " bytes (" +
           format_filesize(n, decimal_point) + ")";
}

std::filesystem::path web_initial_path(const std::filesystem::path& filename, WebFormat format) {
    std::filesystem::path base = filename.empty() ? std::filesystem::path("image") : filename;
    return base.replace_extension(std::filesystem::path(FILE_EXT[static_cast<size_t>(format)]));
}

}  // namespace core
