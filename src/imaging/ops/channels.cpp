// Channels: band split and merge, single-band extraction, alpha replacement.
#include "imaging/ops/channels.h"

#include <cstring>
#include <string>

namespace imaging {
namespace {

bool single_band(Mode m) {
    return band_count(m) == 1;
}

// Copies band `band` of every pixel (stride `step`) into a contiguous row.
void take_band(const uint8_t* __restrict in, uint8_t* __restrict out, int width, int step,
               int band) {
    for (int x = 0; x < width; ++x)
        out[x] = in[step * x + band];
}

void put_band(const uint8_t* __restrict in, uint8_t* __restrict out, int width, int step,
              int band) {
    for (int x = 0; x < width; ++x)
        out[step * x + band] = in[x];
}

Image band_image(const Image& image, int band) {
    Image out(Mode::L, image.width(), image.height());
    const int step = image.pixel_size();
    for (int y = 0; y < image.height(); ++y)
        take_band(image.row(y), out.row(y), image.width(), step, band);
    return out;
}

std::vector<std::string_view> band_names(Mode mode) {
    switch (mode) {
        case Mode::One:
            return {"1"};
        case Mode::L:
            return {"L"};
        case Mode::P:
            return {"P"};
        case Mode::LA:
            return {"L", "A"};
        case Mode::PA:
            return {"P", "A"};
        case Mode::RGB:
            return {"R", "G", "B"};
        case Mode::RGBA:
            return {"R", "G", "B", "A"};
        case Mode::RGBX:
            return {"R", "G", "B", "X"};
        case Mode::CMYK:
            return {"C", "M", "Y", "K"};
        case Mode::YCbCr:
            return {"Y", "Cb", "Cr"};
        case Mode::HSV:
            return {"H", "S", "V"};
        case Mode::LAB:
            return {"L", "A", "B"};
        case Mode::I:
            return {"I"};
        case Mode::F:
            return {"F"};
        case Mode::I16:
            return {"I"};
    }
    return {};
}

Mode alpha_mode(Mode mode) {
    switch (mode) {
        case Mode::One:
        case Mode::L:
        case Mode::LA:
            return Mode::LA;
        case Mode::P:
        case Mode::PA:
            return Mode::PA;
        case Mode::RGB:
        case Mode::RGBX:
        case Mode::RGBA:
            return Mode::RGBA;
        default:
            throw ModeError("put alpha: mode " + std::string(mode_name(mode)) +
                            " cannot take an alpha band");
    }
}

// Copies the colour bands of `image` into `out` (an alpha mode) and leaves alpha to the caller.
Image with_colour_of(const Image& image) {
    const Mode target = alpha_mode(image.mode());
    Image out(target, image.width(), image.height());
    if (mode_info(target).has_palette) out.set_palette(image.palette());
    out.info() = image.info();
    const int colour = band_count(target) - 1;
    const int in_step = image.pixel_size(), out_step = out.pixel_size();
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* __restrict in = image.row(y);
        uint8_t* __restrict o = out.row(y);
        for (int x = 0; x < image.width(); ++x)
            for (int b = 0; b < colour; ++b)
                o[out_step * x + b] = in[in_step * x + b];
    }
    if (image.mode() == Mode::P) {
        // The transparent index is now the alpha band's business.
        out.info_erase("transparency");
        out.info_erase("transcolor");
    }
    return out;
}

}  // namespace

// All bands in one pass over the source, with the pixel size fixed at compile time.
template <int STEP>
void split_rows(const Image& image, std::vector<Image>& bands) {
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* __restrict in = image.row(y);
        uint8_t* __restrict out[STEP];
        for (int b = 0; b < STEP; ++b)
            out[b] = bands[b].row(y);
        for (int x = 0; x < image.width(); ++x)
            for (int b = 0; b < STEP; ++b)
                out[b][x] = in[STEP * x + b];
    }
}

std::vector<Image> split(const Image& image) {
    std::vector<Image> bands;
    if (single_band(image.mode())) {
        bands.push_back(image.copy());
        return bands;
    }
    for (int b = 0; b < image.bands(); ++b)
        bands.emplace_back(Mode::L, image.width(), image.height());
    switch (image.pixel_size()) {
        case 2:
            split_rows<2>(image, bands);
            break;
        case 3:
            split_rows<3>(image, bands);
            break;
        default:
            split_rows<4>(image, bands);
            break;
    }
    return bands;
}

Image merge(Mode mode, const std::vector<const Image*>& bands) {
    const int count = band_count(mode);
    if (static_cast<int>(bands.size()) != count)
        throw Error("merge: mode " + std::string(mode_name(mode)) + " needs " +
                    std::to_string(count) + " bands, not " + std::to_string(bands.size()));
    for (const Image* band : bands) {
        if (!band) throw Error("merge: missing band");
        if (band->width() != bands[0]->width() || band->height() != bands[0]->height())
            throw Error("merge: bands differ in size");
    }
    if (count == 1) {
        if (bands[0]->mode() != mode)
            throw ModeError("merge: a " + std::string(mode_name(mode)) + " image needs a " +
                            std::string(mode_name(mode)) + " band");
        return bands[0]->copy();
    }
    for (const Image* band : bands)
        if (band->mode() != Mode::L && band->mode() != Mode::One)
            throw ModeError("merge: bands must be L images, not " + std::string(band->mode_name()));
    Image out(mode, bands[0]->width(), bands[0]->height());
    const int step = out.pixel_size();
    for (int y = 0; y < out.height(); ++y)
        for (int b = 0; b < count; ++b)
            put_band(bands[b]->row(y), out.row(y), out.width(), step, b);
    return out;
}

Image get_channel(const Image& image, int index) {
    if (index < 0 || index >= image.bands())
        throw Error("channel " + std::to_string(index) + " outside mode " +
                    std::string(image.mode_name()));
    if (single_band(image.mode())) return image.copy();
    return band_image(image, index);
}

Image get_channel(const Image& image, std::string_view name) {
    const auto names = band_names(image.mode());
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return get_channel(image, static_cast<int>(i));
    throw Error("mode " + std::string(image.mode_name()) + " has no channel " + std::string(name));
}

Image put_alpha(const Image& image, const Image& alpha) {
    if (alpha.mode() != Mode::L && alpha.mode() != Mode::One)
        throw ModeError("put alpha: the alpha band must be an L image, not " +
                        std::string(alpha.mode_name()));
    if (alpha.width() != image.width() || alpha.height() != image.height())
        throw Error("put alpha: the alpha band differs in size from the image");
    if (image.mode() == Mode::RGB) {
        // The common case in one pass: colour and alpha interleaved together.
        Image out(Mode::RGBA, image.width(), image.height());
        out.info() = image.info();
        for (int y = 0; y < image.height(); ++y) {
            const uint8_t* __restrict in = image.row(y);
            const uint8_t* __restrict a = alpha.row(y);
            uint8_t* __restrict o = out.row(y);
            for (int x = 0; x < image.width(); ++x) {
                o[4 * x] = in[3 * x];
                o[4 * x + 1] = in[3 * x + 1];
                o[4 * x + 2] = in[3 * x + 2];
                o[4 * x + 3] = a[x];
            }
        }
        return out;
    }
    Image out = with_colour_of(image);
    const int step = out.pixel_size();
    for (int y = 0; y < out.height(); ++y)
        put_band(alpha.row(y), out.row(y), out.width(), step, step - 1);
    return out;
}

Image put_alpha(const Image& image, uint8_t alpha) {
    Image out = with_colour_of(image);
    const int step = out.pixel_size();
    for (int y = 0; y < out.height(); ++y) {
        uint8_t* __restrict o = out.row(y);
        for (int x = 0; x < out.width(); ++x)
            o[step * x + step - 1] = alpha;
    }
    return out;
}

}  // namespace imaging
