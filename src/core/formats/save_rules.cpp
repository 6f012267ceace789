// Writable formats and the mode rules applied before writing.
#include "core/formats/save_rules.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace core {
namespace {

using namespace std::string_view_literals;
using imaging::Mode;

constexpr std::array AVIF_P{"*.avif"sv, "*.avifs"sv};
constexpr std::array BLP_P{"*.blp"sv};
constexpr std::array BMP_P{"*.bmp"sv};
constexpr std::array DDS_P{"*.dds"sv};
constexpr std::array DIB_P{"*.dib"sv};
constexpr std::array EPS_P{"*.eps"sv, "*.ps"sv};
constexpr std::array GIF_P{"*.gif"sv};
constexpr std::array ICNS_P{"*.icns"sv};
constexpr std::array ICO_P{"*.ico"sv};
constexpr std::array IM_P{"*.im"sv};
constexpr std::array JPEG_P{"*.jpg"sv, "*.jpeg"sv, "*.jpe"sv, "*.jfif"sv};
constexpr std::array JPEG2000_P{"*.jp2"sv, "*.j2k"sv, "*.jpc"sv, "*.jpf"sv, "*.jpx"sv, "*.j2c"sv};
constexpr std::array JXL_P{"*.jxl"sv};
constexpr std::array MSP_P{"*.msp"sv};
constexpr std::array PCX_P{"*.pcx"sv};
constexpr std::array PDF_P{"*.pdf"sv};
constexpr std::array PNG_P{"*.png"sv, "*.apng"sv};
constexpr std::array PPM_P{"*.ppm"sv, "*.pnm"sv, "*.pgm"sv, "*.pfm"sv, "*.pbm"sv};
constexpr std::array QIM_P{"*.qim"sv};
constexpr std::array QOI_P{"*.qoi"sv};
constexpr std::array RAW_P{"*.raw"sv};
constexpr std::array SGI_P{"*.sgi"sv, "*.rgba"sv, "*.rgb"sv, "*.bw"sv};
constexpr std::array TGA_P{"*.tga"sv, "*.icb"sv, "*.vda"sv, "*.vst"sv};
constexpr std::array TIFF_P{"*.tif"sv, "*.tiff"sv};
constexpr std::array WEBP_P{"*.webp"sv};
constexpr std::array XBM_P{"*.xbm"sv};

const std::array<SaveFormat, 26> FORMATS_SAVE{{
    {"AVIF", AVIF_P, true}, {"BLP", BLP_P, false},  {"BMP", BMP_P, false},
    {"DDS", DDS_P, true},   {"DIB", DIB_P, false},  {"EPS", EPS_P, false},
    {"GIF", GIF_P, true},   {"ICNS", ICNS_P, true}, {"ICO", ICO_P, true},
    {"IM", IM_P, false},    {"JPEG", JPEG_P, true}, {"JPEG2000", JPEG2000_P, true},
    {"JXL", JXL_P, true},   {"MSP", MSP_P, false},  {"PCX", PCX_P, false},
    {"PDF", PDF_P, true},   {"PNG", PNG_P, true},   {"PPM", PPM_P, false},
    {"QIM", QIM_P, false},  {"QOI", QOI_P, false},  {"RAW", RAW_P, false},
    {"SGI", SGI_P, false},  {"TGA", TGA_P, false},  {"TIFF", TIFF_P, true},
    {"WEBP", WEBP_P, true}, {"XBM", XBM_P, false},
}};

constexpr std::array BPP1_ONLY_L{"MSP"sv, "XBM"sv};
constexpr std::array P_ONLY_L{"BLP"sv};
constexpr std::array NO_CMYK_L{"BMP"sv, "DDS"sv, "DIB"sv, "GIF"sv, "ICNS"sv, "ICO"sv, "JXL"sv,
                               "PCX"sv, "PNG"sv, "PPM"sv, "QOI"sv, "SGI"sv,  "TGA"sv};
constexpr std::array NO_RGBA_L{"EPS"sv, "JPEG"sv, "PCX"sv};
constexpr std::array NO_LA_L{"BMP"sv, "DIB"sv, "EPS"sv, "JPEG"sv,
                             "PCX"sv, "PPM"sv, "QOI"sv, "SGI"sv};
constexpr std::array NO_L_L{"QOI"sv};
constexpr std::array NO_P_L{"DDS"sv, "EPS"sv, "JPEG"sv, "JPEG2000"sv, "PPM"sv, "QOI"sv, "SGI"sv};
constexpr std::array NO_BPP1_L{"DDS"sv, "EPS"sv, "GIF"sv, "JPEG"sv, "JPEG2000"sv,
                               "PNG"sv, "SGI"sv, "TGA"sv, "TIFF"sv};
constexpr std::array OK_PA_L{"AVIF"sv, "IM"sv, "QIM"sv, "TIFF"sv, "WEBP"sv};

bool in(std::span<const std::string_view> list, std::string_view format) {
    return std::find(list.begin(), list.end(), format) != list.end();
}

}  // namespace

const std::span<const std::string_view> BPP1_ONLY = BPP1_ONLY_L;
const std::span<const std::string_view> P_ONLY = P_ONLY_L;
const std::span<const std::string_view> NO_CMYK = NO_CMYK_L;
const std::span<const std::string_view> NO_RGBA = NO_RGBA_L;
const std::span<const std::string_view> NO_LA = NO_LA_L;
const std::span<const std::string_view> NO_L = NO_L_L;
const std::span<const std::string_view> NO_P = NO_P_L;
const std::span<const std::string_view> NO_BPP1 = NO_BPP1_L;
const std::span<const std::string_view> OK_PA = OK_PA_L;

std::span<const SaveFormat> formats_save() {
    return FORMATS_SAVE;
}

const SaveFormat* find_save_format(std::string_view name) {
    for (const auto& row : FORMATS_SAVE)
        if (row.name == name) return &row;
    return nullptr;
}

int save_filter_index(std::string_view name) {
    const SaveFormat* row = find_save_format(name);
    return row ? static_cast<int>(row - FORMATS_SAVE.data()) + 1 : 0;
}

std::string_view save_format_label(std::string_view name) {
    return name == "JXL" ? "JPEG XL"sv : name;
}

std::optional<Mode> save_mode_for(std::string_view format, Mode mode) {
    if (in(BPP1_ONLY, format)) return Mode::One;
    if (in(P_ONLY, format)) return Mode::P;
    if (mode == Mode::CMYK && in(NO_CMYK, format)) return Mode::RGB;
    if (mode == Mode::RGBA && in(NO_RGBA, format)) return Mode::RGB;
    if (mode == Mode::LA && in(NO_LA, format)) return in(NO_RGBA, format) ? Mode::L : Mode::RGBA;
    if (mode == Mode::L && in(NO_L, format)) return Mode::RGB;
    if (mode == Mode::P && in(NO_P, format)) return Mode::RGB;
    if (mode == Mode::PA && !in(OK_PA, format)) return in(NO_RGBA, format) ? Mode::RGB : Mode::RGBA;
    if (mode == Mode::One && in(NO_BPP1, format)) return Mode::RGB;
    return std::nullopt;
}

}  // namespace core
