// Codec rows of the benchmark table: encoding and decoding the photo in PNG, JPEG, WebP, GIF,
// TIFF and BMP.
// Encoders also report the encoded size on the error output, so a faster encoder can be
// checked to be no larger than Pillow's (bench/pillow_codecs.py prints the same lines).
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "bench.h"
#include "imaging/codecs/registry.h"

using namespace imaging;

namespace bench {
namespace {

// Encodes and returns a token image; the size is printed once per row.
Image encode(const char* row, const Image& image, const char* format, SaveOptions options = {}) {
    Bytes data = save_memory(image, format, options);
    static std::map<std::string, size_t> reported;
    if (!reported.count(row)) {
        reported[row] = data.size();
        std::fprintf(stderr, "size %s %zu\n", row, data.size());
    }
    Image token(Mode::L, 1, 1);
    token.row(0)[0] = static_cast<uint8_t>(data.size());
    return token;
}

// Our own encoding of an input, made once and decoded by the decode rows. It is held as the
// shared buffer a reader keeps, as a file read from disk is, so a decode row does not time a
// copy of the file (Pillow's rows read their bytes in place too).
std::shared_ptr<const Bytes> encoded(const Image& image, const char* format) {
    static std::map<std::pair<const Image*, std::string>, std::shared_ptr<const Bytes>> cache;
    auto key = std::make_pair(&image, std::string(format));
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, std::make_shared<const Bytes>(save_memory(image, format))).first;
    return it->second;
}

// The grey photo as a palette image with a grey ramp, made once.
const Image& palette_photo(const Inputs& in) {
    static Image p;
    if (p.width() != in.l.width()) {
        p = Image(Mode::P, in.l.width(), in.l.height());
        std::copy_n(in.l.data(), in.l.byte_size(), p.data());
        Palette ramp;
        for (int i = 0; i < 256; ++i)
            ramp.rgb.insert(ramp.rgb.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
        p.set_palette(ramp);
    }
    return p;
}

}  // namespace

std::vector<Op> codec_ops() {
    std::vector<Op> ops;
    ops.push_back({"png_encode_rgb",
                   [](const Inputs& in) { return encode("png_encode_rgb", in.rgb, "PNG"); }});
    ops.push_back({"png_encode_rgba",
                   [](const Inputs& in) { return encode("png_encode_rgba", in.rgba, "PNG"); }});
    ops.push_back(
        {"png_encode_l", [](const Inputs& in) { return encode("png_encode_l", in.l, "PNG"); }});
    ops.push_back(
        {"png_encode_rgb_level1", [](const Inputs& in) {
             return encode("png_encode_rgb_level1", in.rgb, "PNG", {{"compress_level", 1}});
         }});
    ops.push_back({"png_encode_p", [](const Inputs& in) {
                       return encode("png_encode_p", palette_photo(in), "PNG");
                   }});
    ops.push_back(
        {"png_encode_rgb_level9", [](const Inputs& in) {
             return encode("png_encode_rgb_level9", in.rgb, "PNG", {{"compress_level", 9}});
         }});
    ops.push_back(
        {"png_decode_rgb", [](const Inputs& in) { return open_memory(encoded(in.rgb, "PNG")); }});
    ops.push_back({"jpeg_encode_rgb",
                   [](const Inputs& in) { return encode("jpeg_encode_rgb", in.rgb, "JPEG"); }});
    ops.push_back({"jpeg_encode_rgb_q90_444", [](const Inputs& in) {
                       return encode("jpeg_encode_rgb_q90_444", in.rgb, "JPEG",
                                     {{"quality", 90}, {"subsampling", 0}});
                   }});
    ops.push_back(
        {"jpeg_encode_rgb_progressive", [](const Inputs& in) {
             return encode("jpeg_encode_rgb_progressive", in.rgb, "JPEG", {{"progressive", 1}});
         }});
    ops.push_back(
        {"jpeg_decode_rgb", [](const Inputs& in) { return open_memory(encoded(in.rgb, "JPEG")); }});
    ops.push_back({"webp_encode_rgb",
                   [](const Inputs& in) { return encode("webp_encode_rgb", in.rgb, "WEBP"); }});
    ops.push_back(
        {"webp_decode_rgb", [](const Inputs& in) { return open_memory(encoded(in.rgb, "WEBP")); }});
    ops.push_back(
        {"gif_encode_l", [](const Inputs& in) { return encode("gif_encode_l", in.l, "GIF"); }});
    ops.push_back(
        {"gif_decode_l", [](const Inputs& in) { return open_memory(encoded(in.l, "GIF")); }});
    ops.push_back({"tiff_encode_rgb",
                   [](const Inputs& in) { return encode("tiff_encode_rgb", in.rgb, "TIFF"); }});
    ops.push_back(
        {"tiff_decode_rgb", [](const Inputs& in) { return open_memory(encoded(in.rgb, "TIFF")); }});
    ops.push_back({"bmp_encode_rgb",
                   [](const Inputs& in) { return encode("bmp_encode_rgb", in.rgb, "BMP"); }});
    ops.push_back(
        {"bmp_decode_rgb", [](const Inputs& in) { return open_memory(encoded(in.rgb, "BMP")); }});
    return ops;
}

}  // namespace bench
