// make_thumbnail: the three ways to a thumbnail, quickest first.
#include "app/browse/thumbnail_maker.h"

#include <optional>

#include "app/view/image.h"
#include "core/browse/thumbnail_rules.h"
#include "core/document/open_document.h"
#include "imaging/codecs/jpeg.h"
#include "imaging/error.h"
#include "imaging/metadata/exif.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/resize.h"

namespace {

using imaging::Image;
using imaging::Mode;

// Transparent parts are shown over this grey: it reads the same on the light and dark strips.
constexpr uint8_t MATTE = 128;

// `img` reduced to its thumbnail size, as 'RGB'.
Image to_thumbnail(Image img) {
    const core::Size size = core::thumbnail_size({img.width(), img.height()});
    if (size.width == 0) throw imaging::Error("empty picture");
    const Mode mode = img.mode();
    const bool alpha = imaging::mode_info(mode).has_alpha;
    if (mode != Mode::RGB && mode != Mode::L && mode != Mode::RGBA)
        img = imaging::convert(img, alpha ? Mode::RGBA : Mode::RGB);
    if (size.width != img.width() || size.height != img.height())
        img = imaging::resize(img, size.width, size.height, imaging::Resample::Bilinear);
    if (img.mode() == Mode::RGBA) {
        Image flat(Mode::RGB, img.width(), img.height());
        for (int y = 0; y < img.height(); ++y) {
            const uint8_t* src = img.row(y);
            uint8_t* dst = flat.row(y);
            for (int x = 0; x < img.width(); ++x, src += 4, dst += 3) {
                const int a = src[3];
                for (int c = 0; c < 3; ++c)
                    dst[c] = static_cast<uint8_t>((src[c] * a + MATTE * (255 - a) + 127) / 255);
            }
        }
        return flat;
    }
    if (img.mode() == Mode::L) return imaging::convert(img, Mode::RGB);
    return img;
}

// The embedded thumbnail, when it will do for a picture of `picture` size.
std::optional<Image> embedded_thumbnail(const imaging::Bytes& exif, core::Size picture) {
    if (exif.empty()) return std::nullopt;
    try {
        const imaging::exif::ExifData data = imaging::exif::parse_exif(exif);
        if (data.thumbnail.empty()) return std::nullopt;
        const imaging::JpegSize size = imaging::jpeg_size(data.thumbnail);
        if (!core::embedded_thumbnail_fits({size.width, size.height}, picture)) return std::nullopt;
        return imaging::decode_jpeg_reduced(data.thumbnail, 1).image;
    } catch (const std::exception&) {
        // A damaged thumbnail says nothing about the picture: it is decoded instead.
        return std::nullopt;
    }
}

std::optional<imaging::JpegHeader> jpeg_header_of(const std::filesystem::path& file) {
    try {
        return imaging::jpeg_header(file);
    } catch (const imaging::Error&) {
        // Not a JPEG (whatever its name), or one libjpeg cannot read: the general way.
        return std::nullopt;
    }
}

}  // namespace

Image make_thumbnail(const std::filesystem::path& file) {
    if (std::optional<imaging::JpegHeader> header = jpeg_header_of(file)) {
        const core::Size picture{header->size.width, header->size.height};
        if (std::optional<Image> embedded = embedded_thumbnail(header->exif, picture))
            return to_thumbnail(std::move(*embedded));
        Image reduced =
            imaging::decode_jpeg_reduced(file, core::thumbnail_denominator(picture)).image;
        return to_thumbnail(std::move(reduced));
    }
    return to_thumbnail(core::open_document(file, {text_reading(), std::nullopt}));
}
