// Writing the document as the Save command does.
#include "core/document/save_document.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/document/open_document.h"
#include "core/formats/save_metadata.h"
#include "core/formats/save_rules.h"
#include "imaging/codecs/io.h"
#include "imaging/error.h"
#include "imaging/file_io.h"
#include "imaging/metadata/orientation.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/quantize.h"
#include "imaging/ops/raw.h"
#include "imaging/ops/resize.h"

namespace core {

using imaging::Image;
using imaging::InfoList;
using imaging::InfoValue;
using imaging::Mode;
using namespace std::string_view_literals;

const std::vector<std::string_view> AVIF_SUBSAMPLING_TEXTS{"4:4:4", "4:2:2", "4:2:0", "4:0:0"};
const std::vector<std::string_view> DDS_PIXEL_FORMAT_TEXTS{"DXT1", "DXT3", "DXT5",
                                                           "BC2",  "BC3",  "BC5"};
const std::vector<std::string_view> GIF_COLOR_TEXTS{"256 Colors Palette", "128 Colors Palette",
                                                    "16 Colors Palette", "Grayscale Palette"};
const std::vector<std::string_view> JPEG_SUBSAMPLING_TEXTS{"Auto", "4:4:4", "4:2:2", "4:2:0"};
const std::vector<std::string_view> PNG_COLOR_TEXTS{"True Color", "256 Colors Palette",
                                                    "128 Colors Palette", "16 Colors Palette",
                                                    "Grayscale Palette"};
const std::vector<std::string_view> TIFF_COMPRESSION_TEXTS{"None", "LZW", "Deflate", "JPEG",
                                                           "Packbits"};

namespace {

std::string_view pick(const std::vector<std::string_view>& texts, int index) {
    if (index < 0 || index >= static_cast<int>(texts.size()))
        throw imaging::Error("save option outside its list");
    return texts[static_cast<size_t>(index)];
}

// `duration` in whole milliseconds, 100 without one.
int document_duration(const Image& doc) {
    const InfoValue* d = doc.info_get("duration");
    if (!d || !d->is_number()) return 100;
    return static_cast<int>(d->as_double());
}

void set_animation(imaging::SaveOptions& options, const Image& doc) {
    options.set("save_all", 1);
    options.set("duration", document_duration(doc));
}

// The entries of `sizes` (or another list of pairs), as (width, height).
std::vector<std::pair<int, int>> size_pairs(const InfoValue* value) {
    std::vector<std::pair<int, int>> out;
    if (!value || !value->is_list()) return out;
    for (const InfoValue& item : value->as_list()) {
        if (!item.is_list()) continue;
        std::vector<int64_t> v = item.as_ints();
        if (v.size() >= 2) out.emplace_back(static_cast<int>(v[0]), static_cast<int>(v[1]));
    }
    return out;
}

// Candidate square sizes no wider than `width`, ascending.
std::vector<int> candidates(std::initializer_list<int> sizes, int width) {
    std::vector<int> out;
    for (int s : sizes)
        if (s <= width) out.push_back(s);
    return out;
}

Image square(const Image& image, int n) {
    if (image.width() == n && image.height() == n) return image.copy();
    return imaging::resize(image, n, n);
}

bool single_alpha(const Image& image) {
    if (image.mode() != Mode::RGBA || image.empty()) return false;
    const uint8_t first = image.row(0)[3];
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* p = image.row(y);
        uint8_t differs = 0;
        for (int x = 0; x < image.width(); ++x)
            differs |= static_cast<uint8_t>(p[4 * x + 3] ^ first);
        if (differs) return false;
    }
    return true;
}

// The GIF and PNG colour lists: alpha and ink dropped, then an adaptive palette of `colors`
// entries, or grey for 0.
Image reduce_colors(const Image& image, int colors) {
    std::optional<Image> base;
    switch (image.mode()) {
        case Mode::RGBA:
        case Mode::CMYK:
            base = imaging::convert(image, Mode::RGB);
            break;
        case Mode::LA:
        case Mode::One:
            base = imaging::convert(image, Mode::L);
            break;
        case Mode::PA:
            base = imaging::convert(image, Mode::P);
            break;
        default:
            break;
    }
    const Image& source = base ? *base : image;
    if (colors == 0) return imaging::convert(source, Mode::L);
    return imaging::quantize(source, colors);
}

// Colour count of the chosen list entry (0: grey), or nothing for no reduction.
std::optional<int> reduction(const SaveChoices& c) {
    if (c.format == "GIF") {
        switch (c.gif.colors) {
            case 1:
                return 128;
            case 2:
                return 16;
            case 3:
                return 0;
            default:
                return std::nullopt;
        }
    }
    if (c.format == "PNG") {
        switch (c.png.colors) {
            case 1:
                return 256;
            case 2:
                return 128;
            case 3:
                return 16;
            case 4:
                return 0;
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

// An image made fit for the chosen format: colour list, then the mode rules. Nothing when the
// image can be written as it is.
std::optional<Image> fit_for_format(const Image& image, const SaveChoices& c) {
    std::optional<Image> out;
    if (std::optional<int> colors = reduction(c)) out = reduce_colors(image, *colors);
    const Image& current = out ? *out : image;
    if (std::optional<Mode> target = save_mode_for(c.format, current.mode()))
        out = imaging::convert(current, *target);
    return out;
}

// While it lives, a 'P' image's transparent entry holds the colour the file stored there
// (`transcolor`) instead of the window colour it shows.
class FileTransparentColour {
  public:
    explicit FileTransparentColour(Image& img) : img_(img) {
        if (img.mode() != Mode::P) return;
        const InfoValue* t = img.info_get("transparency");
        const InfoValue* c = img.info_get("transcolor");
        if (!t || !t->is_int() || !c || !c->is_list()) return;
        const int64_t index = t->as_int();
        std::vector<int64_t> rgb = c->as_ints();
        if (index < 0 || index >= img.palette().size() || rgb.size() != 3) return;
        index_ = static_cast<int>(index);
        shown_ = img.palette().at(index_);
        set({static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
             static_cast<uint8_t>(rgb[2])});
    }
    ~FileTransparentColour() {
        if (index_ >= 0 && img_.mode() == Mode::P && index_ < img_.palette().size()) set(shown_);
    }
    FileTransparentColour(const FileTransparentColour&) = delete;
    FileTransparentColour& operator=(const FileTransparentColour&) = delete;

  private:
    void set(std::array<uint8_t, 3> rgb) {
        imaging::Palette palette = img_.palette();
        std::copy(rgb.begin(), rgb.end(), palette.rgb.begin() + 3 * index_);
        img_.set_palette(std::move(palette));
    }
    Image& img_;
    int index_ = -1;
    std::array<uint8_t, 3> shown_{};
};

// While it lives the image may show other sizes of its icon file; it shows its own again after.
class KeepIconSize {
  public:
    explicit KeepIconSize(Image& img) : img_(img), w_(img.width()), h_(img.height()) {}
    ~KeepIconSize() {
        if (img_.width() == w_ && img_.height() == h_) return;
        try {
            img_.select_size(w_, h_);
        } catch (const std::exception&) {
            // The document shows another size of the same icon; nothing is lost.
        }
    }
    KeepIconSize(const KeepIconSize&) = delete;
    KeepIconSize& operator=(const KeepIconSize&) = delete;

  private:
    Image& img_;
    int w_, h_;
};

}  // namespace

int initial_save_filter_index(std::string_view document_format) {
    const int index = save_filter_index(document_format);
    return index > 0 ? index : save_filter_index("PNG");
}

std::filesystem::path initial_save_path(const std::filesystem::path& filename) {
    if (filename.empty()) return "image";
    std::filesystem::path out = filename;
    out.replace_extension();
    return out;
}

std::string_view save_format_at(int filter_index) {
    const auto rows = formats_save();
    if (filter_index < 1 || filter_index > static_cast<int>(rows.size())) return {};
    return rows[static_cast<size_t>(filter_index - 1)].name;
}

std::optional<int> pdf_resolution_from_text(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    int value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9' || value > 10000) {
            value = -1;
            break;
        }
        value = value * 10 + (ch - '0');
    }
    if (value < 1 || value > 10000)
        throw imaging::Error("The resolution must be a whole number from 1 to 10000 dpi.");
    return value;
}

bool has_several_sizes(const Image& img) {
    const InfoValue* sizes = img.info_get("sizes");
    return sizes && sizes->is_list() && sizes->as_list().size() > 1;
}

bool wants_all_frames(const SaveChoices& c) {
    const std::string_view f = c.format;
    return (f == "AVIF" && c.avif.animation) || (f == "GIF" && c.gif.animation) ||
           (f == "JXL" && c.jxl.animation) || (f == "PNG" && c.png.animation) ||
           (f == "WEBP" && c.webp.animation) || (f == "PDF" && c.pdf.all_frames) ||
           (f == "TIFF" && c.tiff.all_frames);
}

imaging::SaveOptions encoder_options(const SaveChoices& c, const Image& doc) {
    imaging::SaveOptions o;
    const std::string_view f = c.format;
    if (f == "AVIF") {
        o.set("quality", c.avif.quality);
        o.set("subsampling", std::string(pick(AVIF_SUBSAMPLING_TEXTS, c.avif.subsampling)));
        if (c.avif.animation) set_animation(o, doc);
    } else if (f == "DDS") {
        o.set("pixel_format", std::string(pick(DDS_PIXEL_FORMAT_TEXTS, c.dds.pixel_format)));
    } else if (f == "GIF") {
        o.set("interlace", c.gif.interlaced ? 1 : 0);
        if (c.gif.animation) {
            set_animation(o, doc);
            const InfoValue* bg = doc.info_get("background");
            o.set("background", bg && bg->is_int() ? static_cast<int>(bg->as_int()) : 255);
            o.set("disposal", 2);
        }
    } else if (f == "ICNS") {
        // The size itself is added with the resized image.
    } else if (f == "ICO") {
        if (!c.ico.packed) o.set("bitmap_format", "bmp");
    } else if (f == "JPEG") {
        o.set("quality", c.jpeg.quality);
        if (c.jpeg.subsampling > 0)
            o.set("subsampling", std::string(pick(JPEG_SUBSAMPLING_TEXTS, c.jpeg.subsampling)));
        o.set("optimize", c.jpeg.optimize ? 1 : 0);
        o.set("progressive", c.jpeg.progressive ? 1 : 0);
    } else if (f == "JPEG2000") {
        if (!c.jpeg2000.lossless) {
            o.set("irreversible", 1);
            o.set("quality_mode", "rates");
            o.set("quality_layers", InfoList{InfoValue(100 - c.jpeg2000.quality)});
        }
    } else if (f == "JXL") {
        set_jxl_options(o, c.jxl.quality, c.jxl.lossless, c.jxl.effort);
        if (c.jxl.animation) set_animation(o, doc);
    } else if (f == "PDF") {
        if (!c.pdf.title.empty()) o.set("title", c.pdf.title);
        if (!c.pdf.author.empty()) o.set("author", c.pdf.author);
        if (c.pdf.resolution) o.set("resolution", *c.pdf.resolution);
        o.set("save_all", c.pdf.all_frames ? 1 : 0);
    } else if (f == "PNG") {
        o.set("compress_level", c.png.compression);
        o.set("optimize", c.png.optimize ? 1 : 0);
        if (c.png.animation) set_animation(o, doc);
    } else if (f == "TIFF") {
        static constexpr std::array NAMES{"raw"sv, "tiff_lzw"sv, "tiff_adobe_deflate"sv, "jpeg"sv,
                                          "packbits"sv};
        pick(TIFF_COMPRESSION_TEXTS, c.tiff.compression);
        o.set("compression", std::string(NAMES[static_cast<size_t>(c.tiff.compression)]));
        if (c.tiff.compression == TIFF_COMPRESSION_JPEG) o.set("quality", c.tiff.quality);
        o.set("save_all", c.tiff.all_frames ? 1 : 0);
    } else if (f == "WEBP") {
        o.set("quality", c.webp.quality);
        o.set("lossless", c.webp.lossless ? 1 : 0);
        if (c.webp.animation) set_animation(o, doc);
    }
    return o;
}

void add_jpeg_source(imaging::SaveOptions& options, const SaveChoices& c, std::string_view encoder,
                     const PictureOrigin& origin, const JpegCheck& accepts) {
    if (encoder != "JXL" || c.format != "JXL" || !c.jxl.lossless || c.jxl.animation) return;
    if (std::optional<imaging::Bytes> jpeg = jpeg_source_of(origin, accepts))
        options.set("jpeg_source", std::move(*jpeg));
}

std::string save_encoder_for(const std::filesystem::path& path, std::string_view chosen) {
    if (chosen == "RAW") return "RAW";
    const auto u8 = path.extension().u8string();
    const std::string ext = imaging::codec::ascii_lower(std::string(u8.begin(), u8.end()));
    if (ext == ".raw")
        throw imaging::Error("a .raw file is written with the RAW type only; choose RAW (*.raw)");
    if (!ext.empty()) {
        const std::string pattern = "*" + ext;
        for (const SaveFormat& row : formats_save())
            for (std::string_view p : row.patterns)
                if (p == pattern) return std::string(row.name);
    }
    return std::string(chosen);
}

imaging::Bytes raw_pixel_bytes(const Image& image) {
    return imaging::tobytes(image, image.mode() == Mode::One ? "1" : "");
}

imaging::Bytes encode_for_save(Image& doc, const SaveChoices& c, std::string_view encoder,
                               const FrameSupplier& frames, const PictureOrigin& origin) {
    if (doc.empty()) throw imaging::Error("no picture to save");
    FileTransparentColour file_colour(doc);
    // Stepping through the frames decodes them into `doc`; done first, it is back on its own
    // frame before anything below looks at it.
    std::vector<Image> rest;
    if (wants_all_frames(c) && frames) {
        for (Image& frame : frames()) {
            std::optional<Image> fitted = fit_for_format(frame, c);
            rest.push_back(fitted ? std::move(*fitted) : std::move(frame));
        }
    }
    KeepIconSize keep_size(doc);

    std::optional<Image> owned;
    const Image* write = &doc;
    auto replace = [&](Image next) {
        owned = std::move(next);
        write = &*owned;
    };
    if (std::optional<Image> fitted = fit_for_format(doc, c)) replace(std::move(*fitted));

    imaging::SaveOptions options = encoder_options(c, doc);
    std::vector<Image> extra;
    if (c.format == "ICNS") {
        if (!has_several_sizes(doc) && !c.icns.all_sizes) {
            const std::vector<int> sizes =
                candidates({32, 64, 128, 256, 512, 1024}, write->width());
            if (!sizes.empty()) {
                const int target = sizes.back();
                if (write->width() != target || write->height() != target)
                    replace(square(*write, target));
                options.set("size", target);
            }
        }
    } else if (c.format == "ICO") {
        const auto sorted = size_pairs(doc.info_get("sizes_sorted"));
        if (has_several_sizes(doc) && !owned && doc.frame_source() && !sorted.empty()) {
            auto opaque = [](Image im) {
                return single_alpha(im) ? imaging::convert(im, Mode::RGB) : std::move(im);
            };
            InfoList size_list;
            for (size_t i = 0; i < sorted.size(); ++i)
                size_list.push_back(InfoValue::ints({sorted[i].first, sorted[i].second}));
            for (size_t i = 1; i < sorted.size(); ++i)
                if (doc.select_size(sorted[i].first, sorted[i].second))
                    extra.push_back(opaque(doc.copy()));
            doc.select_size(sorted[0].first, sorted[0].second);
            if (single_alpha(doc)) replace(imaging::convert(doc, Mode::RGB));
            options.set("sizes", std::move(size_list));
        } else if (!c.ico.all_sizes && !has_several_sizes(doc)) {
            const std::vector<int> sizes = candidates({16, 24, 32, 64, 128, 256}, write->width());
            if (!sizes.empty()) {
                const int target = sizes.back();
                if (write->width() != target || write->height() != target)
                    replace(square(*write, target));
                options.set("sizes", InfoList{InfoValue::ints({target, target})});
            }
        } else if (!c.ico.packed) {
            const std::vector<int> sizes = candidates({16, 24, 32, 64, 128, 256}, write->width());
            if (!sizes.empty()) {
                InfoList size_list;
                for (size_t i = 0; i + 1 < sizes.size(); ++i) {
                    extra.push_back(square(*write, sizes[i]));
                    size_list.push_back(InfoValue::ints({sizes[i], sizes[i]}));
                }
                size_list.push_back(InfoValue::ints({sizes.back(), sizes.back()}));
                if (write->width() != sizes.back() || write->height() != sizes.back())
                    replace(square(*write, sizes.back()));
                options.set("sizes", std::move(size_list));
            }
        }
    }

    if (encoder == "RAW") return raw_pixel_bytes(*write);
    add_metadata_options(options, doc, *write, metadata_plan(origin, encoder));
    add_jpeg_source(options, c, encoder, origin);
    for (const Image& im : extra)
        options.append_images.push_back(&im);
    for (const Image& im : rest)
        options.append_images.push_back(&im);
    return imaging::save_memory(*write, encoder, options);
}

void save_document(Image& doc, const std::filesystem::path& path, const SaveChoices& choices,
                   const FrameSupplier& frames, const PictureOrigin& origin) {
    const std::string encoder = save_encoder_for(path, choices.format);
    const imaging::Bytes data = encode_for_save(doc, choices, encoder, frames, origin);
    imaging::replace_file(path, data);
}

void take_saved_format(Image& img, std::string_view format) {
    if (img.frame_source() || img.info_get("sizes")) return;
    img.set_format(std::string(format));
}

std::vector<Image> following_frames(Image& img, const std::filesystem::path& path) {
    std::vector<Image> out;
    const int count = img.frame_count();
    if (count < 2) return out;
    const int shown = img.frame_index();
    // Frames are turned as the document's picture was.
    const bool upright = imaging::was_turned_upright(img);
    struct Back {
        Image& img;
        int index;
        bool upright;
        ~Back() {
            try {
                imaging::seek_frame(img, index, upright);
            } catch (const std::exception&) {
                // The file went away; the picture stays on the frame it reached.
            }
        }
    } back{img, shown, upright};
    for (int i = 1; i < count; ++i) {
        imaging::seek_frame(img, i, false);
        Image frame = img.copy();
        frame.set_format(img.format());
        prepare_document_image(frame, path, upright);
        out.push_back(std::move(frame));
    }
    return out;
}

}  // namespace core
