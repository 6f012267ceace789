// Versions of the codec libraries linked into the image library.
#include "imaging/codecs/versions.h"

#include <cstdint>
#include <cstdio>

#include <expat.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gif_lib.h>
#include <jpeglib.h>
#include <jxl/decode.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/mux.h>
#include <zlib.h>

#include "imaging/codecs/heif_reader.h"

namespace imaging {
namespace {

std::string packed_version(int v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d.%d", (v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
    return buf;
}

std::string freetype_version() {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return "unavailable";
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(lib, &major, &minor, &patch);
    FT_Done_FreeType(lib);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d.%d", major, minor, patch);
    return buf;
}

std::string lcms_version() {
    int v = cmsGetEncodedCMMversion();  // e.g. 2140 for 2.14
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d", v / 1000, (v % 1000) / 10);
    return buf;
}

// libde265 is linked into libheif (on Windows inside its DLL, whose other symbols are not
// exported), so its version is read from the name libheif gives its HEVC decoder:
// "libde265 HEVC decoder, version 1.0.11".
std::string libde265_version() {
    codec::init_libheif();
    const heif_decoder_descriptor* decoders[8] = {};
    const int n = heif_get_decoder_descriptors(heif_compression_HEVC, decoders, 8);
    for (int i = 0; i < n; ++i) {
        const std::string name = heif_decoder_descriptor_get_name(decoders[i]);
        const size_t at = name.find(", version ");
        if (name.rfind("libde265", 0) == 0 && at != std::string::npos) return name.substr(at + 10);
    }
    return "absent";
}

}  // namespace

std::vector<std::pair<std::string, std::string>> codec_library_versions() {
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back("zlib", zlibVersion());
    out.emplace_back("libpng", png_get_libpng_ver(nullptr));
    {
        // 2001005 for 2.1.5
        char buf[48];
        int v = LIBJPEG_TURBO_VERSION_NUMBER;
        std::snprintf(buf, sizeof buf, "%d.%d.%d (API %d)", v / 1000000, v / 1000 % 1000, v % 1000,
                      JPEG_LIB_VERSION);
        out.emplace_back("libjpeg-turbo", buf);
    }
    {
        // TIFFGetVersion() is a banner: "LIBTIFF, Version 4.5.0\n...".
        std::string banner = TIFFGetVersion();
        auto pos = banner.find("Version ");
        auto end = banner.find('\n');
        out.emplace_back("libtiff",
                         pos == std::string::npos
                             ? banner
                             : banner.substr(pos + 8, end == std::string::npos ? std::string::npos
                                                                               : end - pos - 8));
    }
    out.emplace_back("giflib", std::to_string(GIFLIB_MAJOR) + "." + std::to_string(GIFLIB_MINOR) +
                                   "." + std::to_string(GIFLIB_RELEASE));
    out.emplace_back("libwebp", packed_version(WebPGetDecoderVersion()));
    out.emplace_back("libwebpdemux", packed_version(WebPGetDemuxVersion()));
    out.emplace_back("libwebpmux", packed_version(WebPGetMuxVersion()));
    out.emplace_back("openjpeg", opj_version());
    out.emplace_back("freetype", freetype_version());
    out.emplace_back("lcms2", lcms_version());
    out.emplace_back("libheif", heif_get_version());
    out.emplace_back("libde265", libde265_version());
    {
        // MAJOR * 1000000 + MINOR * 1000 + PATCH.
        const uint32_t v = JxlDecoderVersion();
        out.emplace_back("libjxl", std::to_string(v / 1000000) + "." +
                                       std::to_string(v / 1000 % 1000) + "." +
                                       std::to_string(v % 1000));
    }
    {
        XML_Expat_Version v = XML_ExpatVersionInfo();
        out.emplace_back("expat", std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                                      std::to_string(v.micro));
    }
    return out;
}

bool avif_can_encode() {
    return heif_have_encoder_for_format(heif_compression_AV1) != 0;
}
bool avif_can_decode() {
    return heif_have_decoder_for_format(heif_compression_AV1) != 0;
}
bool heic_can_decode() {
    return heif_have_decoder_for_format(heif_compression_HEVC) != 0;
}

}  // namespace imaging
