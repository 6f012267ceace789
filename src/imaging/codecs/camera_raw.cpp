// Camera raw files through LibRaw (its thread-safe build, C API): DNG, CR2, CR3, NEF, ARW,
// ORF, RW2, RAF, PEF and SRW, recognised by content and developed as `dcraw_emu -w` develops
// them: the camera's white balance, AHD demosaicing, sRGB, 8 bits per sample, turned upright
// by LibRaw (so the picture's `orientation` is 1). Mode read: 'RGB' ('L' for a monochrome
// sensor). The camera's EXIF goes into the `exif` entry: IFD0's description of the camera and
// the Exif and GPS IFDs for the TIFF-based files, what LibRaw read for the others. The
// embedded preview is camera_raw_preview (camera_raw.h). No writer.
//
// Many of these files are TIFF files: the reader is registered before the TIFF reader and takes
// only what a camera wrote (DNGVersion, CR2's marker, Make with a CFA or raw compression), so
// that a plain TIFF stays with the TIFF reader.
#include "imaging/codecs/camera_raw.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

// LibRaw's types and the part of its C API used here. libraw.h itself declares the C++ class
// beside them, whose Windows file streams need <windows.h>, which this library never includes.
#include <libraw/libraw_types.h>

extern "C" {
libraw_data_t* libraw_init(unsigned int flags);
int libraw_open_buffer(libraw_data_t*, void* buffer, size_t size);
int libraw_unpack(libraw_data_t*);
int libraw_unpack_thumb(libraw_data_t*);
int libraw_dcraw_process(libraw_data_t*);
libraw_processed_image_t* libraw_dcraw_make_mem_image(libraw_data_t*, int* errc);
libraw_processed_image_t* libraw_dcraw_make_mem_thumb(libraw_data_t*, int* errc);
void libraw_dcraw_clear_mem(libraw_processed_image_t*);
void libraw_close(libraw_data_t*);
const char* libraw_strerror(int errorcode);
}

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/orientation.h"

namespace imaging {
namespace {

// --- Detection ---------------------------------------------------------------------------

// A bounds-checked look at a TIFF structure in either byte order.
class TiffView {
  public:
    TiffView(std::span<const uint8_t> data, bool big_endian) : data_(data), big_(big_endian) {}

    bool has(uint64_t offset, uint64_t size) const {
        return offset <= data_.size() && size <= data_.size() - offset;
    }
    uint16_t u16(uint64_t offset) const {
        const uint8_t* p = data_.data() + offset;
        return big_ ? static_cast<uint16_t>(p[0] << 8 | p[1])
                    : static_cast<uint16_t>(p[1] << 8 | p[0]);
    }
    uint32_t u32(uint64_t offset) const {
        const uint8_t* p = data_.data() + offset;
        return big_ ? codec::load_u32be(p)
                    : static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }

    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        uint64_t value_offset;  // where the value (or its offset) lies
    };

    // Calls `each(entry)` for the entries of the IFD at `offset`; returns the next IFD's offset
    // (0 when there is none or the IFD is not inside the data).
    template <class F>
    uint32_t walk(uint32_t offset, F&& each) const {
        if (offset < 8 || !has(offset, 2)) return 0;
        const uint16_t n = u16(offset);
        if (!has(offset + 2, uint64_t{n} * 12 + 4)) return 0;
        for (uint16_t i = 0; i < n; ++i) {
            const uint64_t at = offset + 2 + uint64_t{i} * 12;
            each(Entry{u16(at), u16(at + 2), u32(at + 4), at + 8});
        }
        return u32(offset + 2 + uint64_t{n} * 12);
    }

    // The first value of a SHORT or LONG entry.
    uint32_t number(const Entry& e) const {
        return e.type == 3 ? u16(e.value_offset) : u32(e.value_offset);
    }

    // The offsets a LONG or IFD entry holds (SubIFDs), at most `limit` of them.
    std::vector<uint32_t> offsets(const Entry& e, size_t limit) const {
        std::vector<uint32_t> out;
        if (e.type != 4 && e.type != 13) return out;
        const uint32_t count = std::min<uint32_t>(e.count, static_cast<uint32_t>(limit));
        uint64_t at = e.value_offset;
        if (e.count > 1) at = u32(e.value_offset);
        if (!has(at, uint64_t{count} * 4)) return out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(u32(at + uint64_t{i} * 4));
        return out;
    }

  private:
    std::span<const uint8_t> data_;
    bool big_;
};

constexpr uint16_t TAG_COMPRESSION = 259, TAG_PHOTOMETRIC = 262, TAG_MAKE = 271, TAG_SUB_IFDS = 330,
                   TAG_DNG_VERSION = 50706;
constexpr uint32_t PHOTOMETRIC_CFA = 32803, PHOTOMETRIC_LINEAR_RAW = 34892;

// Compressions that only cameras write: Nikon's (34713), Sony's (32767), Pentax's (65535),
// Samsung's (32769, 32770, 32772, 32773), Panasonic's (34316), Kodak's (65000).
bool raw_compression(uint32_t c) {
    switch (c) {
        case 34713:
        case 32767:
        case 65535:
        case 32769:
        case 32770:
        case 32772:
        case 32773:
        case 34316:
        case 65000:
            return true;
        default:
            return false;
    }
}

// A TIFF whose IFD0 names the camera (Make) and that holds sensor data: an IFD among IFD0, the
// IFDs after it and their SubIFDs with a CFA or linear-raw photometric or a camera's own
// compression. A DNG says so itself (DNGVersion in IFD0).
bool camera_tiff(std::span<const uint8_t> data, bool big_endian) {
    TiffView tiff(data, big_endian);
    if (!tiff.has(4, 4)) return false;
    bool make = false, dng = false, sensor = false;
    std::vector<uint32_t> pending{tiff.u32(4)}, seen;
    size_t chained = 0;
    while (!pending.empty() && seen.size() < 32 && !(dng || (make && sensor))) {
        const uint32_t offset = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), offset) != seen.end()) continue;
        const bool first = seen.empty();
        seen.push_back(offset);
        const uint32_t next = tiff.walk(offset, [&](const TiffView::Entry& e) {
            if (first && e.tag == TAG_MAKE && e.type == 2 && e.count > 1) make = true;
            if (first && e.tag == TAG_DNG_VERSION && e.count == 4) dng = true;
            if (e.tag == TAG_PHOTOMETRIC && e.count == 1) {
                const uint32_t p = tiff.number(e);
                if (p == PHOTOMETRIC_CFA || p == PHOTOMETRIC_LINEAR_RAW) sensor = true;
            }
            if (e.tag == TAG_COMPRESSION && e.count == 1 && raw_compression(tiff.number(e)))
                sensor = true;
            if (e.tag == TAG_SUB_IFDS)
                for (uint32_t sub : tiff.offsets(e, 8))
                    pending.push_back(sub);
        });
        if (next != 0 && chained++ < 8) pending.insert(pending.begin(), next);
    }
    return dng || (make && sensor);
}

bool starts(std::span<const uint8_t> data, std::string_view magic, size_t at = 0) {
    return data.size() >= at + magic.size() &&
           std::memcmp(data.data() + at, magic.data(), magic.size()) == 0;
}

}  // namespace

bool is_camera_raw(std::span<const uint8_t> data) {
    using namespace std::string_view_literals;
    if (starts(data, "FUJIFILMCCD-RAW"sv)) return true;  // RAF
    if (starts(data, "ftypcrx "sv, 4)) return true;      // CR3
    // ORF ("IIRO", "IIRS", "MMOR") and RW2 ("IIU\0") have TIFF structures of their own magic.
    if (starts(data, "IIRO"sv) || starts(data, "IIRS"sv) || starts(data, "MMOR"sv) ||
        starts(data, "IIU\0"sv))
        return data.size() >= 8;
    const bool le = starts(data, "II*\0"sv), be = starts(data, "MM\0*"sv);
    if (!le && !be) return false;
    if (starts(data, "CR"sv, 8)) return true;  // CR2
    return camera_tiff(data, be);
}

namespace {

// --- LibRaw ------------------------------------------------------------------------------

struct LibRawCloser {
    void operator()(libraw_data_t* lr) const noexcept { libraw_close(lr); }
};
using LibRawPtr = std::unique_ptr<libraw_data_t, LibRawCloser>;

struct ProcessedFree {
    void operator()(libraw_processed_image_t* p) const noexcept { libraw_dcraw_clear_mem(p); }
};
using ProcessedPtr = std::unique_ptr<libraw_processed_image_t, ProcessedFree>;

[[noreturn]] void fail(int code) {
    if (code == LIBRAW_FILE_UNSUPPORTED) throw Error("unsupported camera raw file");
    if (code == LIBRAW_UNSUFFICIENT_MEMORY || code == LIBRAW_TOO_BIG)
        throw Error("camera raw picture too large for the memory limit");
    throw Error(std::string("broken camera raw data: ") + libraw_strerror(code));
}

void check(int code) {
    if (code != LIBRAW_SUCCESS) fail(code);
}

// Compressed sensor data can be small for its pixels (a deflated DNG of a flat field): beyond
// FREE_PIXELS a file must hold a byte per this many further pixels.
constexpr uint64_t RAW_PIXELS_PER_BYTE = 4096;

// LibRaw opened over `data`, its sizes checked against the pixel budget and the data's size
// before anything large is allocated. LibRaw keeps a pointer to `data`.
LibRawPtr open_raw(std::span<const uint8_t> data) {
    LibRawPtr lr(libraw_init(0));
    if (!lr) throw Error("camera raw: cannot start LibRaw");
    // LibRaw's own allocation limit follows the pixel budget: its work image takes four 16-bit
    // samples a pixel.
    const uint64_t limit_mb = std::max<uint64_t>(1, pixel_budget() / (1 << 17));
    lr->params.max_raw_memory_mb = static_cast<unsigned>(std::min<uint64_t>(limit_mb, UINT_MAX));
    // LibRaw reads the buffer only; its API takes it as non-const.
    check(libraw_open_buffer(lr.get(), const_cast<uint8_t*>(data.data()), data.size()));
    const libraw_image_sizes_t& s = lr->sizes;
    if (s.width == 0 || s.height == 0 || s.raw_width == 0 || s.raw_height == 0)
        throw Error("broken camera raw data: no picture size");
    check_pixel_budget(std::max(s.raw_width, s.width), std::max(s.raw_height, s.height));
    codec::check_unbounded_coding(std::max(s.raw_width, s.width), std::max(s.raw_height, s.height),
                                  data.size(), RAW_PIXELS_PER_BYTE, "camera raw");
    return lr;
}

// LibRaw's flip (dcraw's: bit 2 transposes, bit 1 flips rows, bit 0 columns) as an EXIF
// orientation.
int orientation_of_flip(int flip) {
    static constexpr int ORIENTATION[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? ORIENTATION[flip] : 1;
}

// An 8-bit bitmap from LibRaw (developed picture or preview) as an image.
Image image_of(const libraw_processed_image_t& p) {
    if (p.type != LIBRAW_IMAGE_BITMAP || (p.colors != 3 && p.colors != 1) ||
        (p.bits != 8 && p.bits != 16))
        throw Error("broken camera raw data: unexpected bitmap");
    check_pixel_budget(p.width, p.height);
    const size_t row = checked_mul(p.width, p.colors, p.bits / 8);
    if (checked_mul(row, p.height) > p.data_size)
        throw Error("broken camera raw data: short bitmap");
    Image image = Image::uninitialized(p.colors == 3 ? Mode::RGB : Mode::L, p.width, p.height);
    const size_t out_row = static_cast<size_t>(p.width) * p.colors;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* src = p.data + row * static_cast<size_t>(y);
        uint8_t* dst = image.row(y);
        if (p.bits == 8) {
            std::memcpy(dst, src, out_row);
        } else {
            // 16-bit samples in the machine's order, reduced to their high byte.
            for (size_t i = 0; i < out_row; ++i) {
                uint16_t v;
                std::memcpy(&v, src + 2 * i, 2);
                dst[i] = static_cast<uint8_t>(v >> 8);
            }
        }
    }
    return image;
}

// --- EXIF ----------------------------------------------------------------------------------

constexpr uint16_t TAG_MODEL = 272, TAG_DATE_TIME = 306, TAG_DATE_TIME_ORIGINAL = 0x9003,
                   TAG_EXPOSURE_TIME = 0x829A, TAG_F_NUMBER = 0x829D, TAG_ISO = 0x8827,
                   TAG_FOCAL_LENGTH = 0x920A, TAG_MAKER_NOTE = 0x927C;

// The IFD0 tags that describe the picture rather than how the sensor data is stored.
bool descriptive_ifd0_tag(uint16_t tag) {
    switch (tag) {
        case 270:  // ImageDescription
        case TAG_MAKE:
        case TAG_MODEL:
        case TAG_ORIENTATION:
        case 305:  // Software
        case TAG_DATE_TIME:
        case 315:    // Artist
        case 33432:  // Copyright
            return true;
        default:
            return false;
    }
}

// The camera's EXIF from a TIFF-based file: IFD0's description of the camera, the Exif IFD
// (without the maker's notes) and the GPS IFD. Empty when the file holds no such structure.
exif::ExifData tiff_exif(std::span<const uint8_t> data) {
    exif::ExifData out;
    if (data.size() < 8) return out;
    Bytes patched;
    std::span<const uint8_t> tiff = data;
    // ORF and RW2 differ from TIFF in their magic only.
    if (data[0] == data[1] && (data[0] == 'I' || data[0] == 'M') && !starts(data, "II*\0") &&
        !starts(data, "MM\0*")) {
        patched.assign(data.begin(), data.end());
        if (data[0] == 'I') {
            patched[2] = 42;
            patched[3] = 0;
        } else {
            patched[2] = 0;
            patched[3] = 42;
        }
        tiff = patched;
    }
    try {
        exif::ExifData all = exif::parse_exif(tiff);
        out.big_endian = all.big_endian;
        for (auto& e : all.ifd0)
            if (descriptive_ifd0_tag(e.tag) && !e.truncated) out.ifd0.push_back(std::move(e));
        for (auto& e : all.exif)
            if (e.tag != TAG_MAKER_NOTE && !e.truncated) out.exif.push_back(std::move(e));
        out.gps = std::move(all.gps);
    } catch (const Error&) {
        return {};
    }
    return out;
}

exif::Entry ascii_entry(uint16_t tag, std::string text) {
    exif::Entry e;
    e.tag = tag;
    e.type = exif::Type::Ascii;
    e.count = static_cast<uint32_t>(text.size() + 1);
    e.text = std::move(text);
    return e;
}

exif::Entry rational_entry(uint16_t tag, double value, int64_t denominator) {
    exif::Entry e;
    e.tag = tag;
    e.type = exif::Type::Rational;
    e.count = 1;
    e.rationals.push_back(
        {static_cast<int64_t>(value * static_cast<double>(denominator) + 0.5), denominator});
    return e;
}

// The EXIF date of a time LibRaw read ("YYYY:MM:DD HH:MM:SS", the camera's clock as UTC).
std::string exif_date(time_t t) {
    std::tm tm{};
#if defined(_WIN32)
    if (gmtime_s(&tm, &t) != 0) return {};
#else
    if (!gmtime_r(&t, &tm)) return {};
#endif
    char text[64];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// What LibRaw read of the camera and the shot, for files whose EXIF is not a TIFF structure
// (CR3, RAF), and for any field the TIFF structure lacks.
void add_libraw_exif(const libraw_data_t& lr, exif::ExifData& out) {
    auto has = [](const std::vector<exif::Entry>& ifd, uint16_t tag) {
        return std::any_of(ifd.begin(), ifd.end(),
                           [&](const exif::Entry& e) { return e.tag == tag; });
    };
    const std::string make(lr.idata.make, strnlen(lr.idata.make, sizeof lr.idata.make));
    const std::string model(lr.idata.model, strnlen(lr.idata.model, sizeof lr.idata.model));
    if (!make.empty() && !has(out.ifd0, TAG_MAKE)) out.ifd0.push_back(ascii_entry(TAG_MAKE, make));
    if (!model.empty() && !has(out.ifd0, TAG_MODEL))
        out.ifd0.push_back(ascii_entry(TAG_MODEL, model));
    const std::string date = lr.other.timestamp > 0 ? exif_date(lr.other.timestamp) : std::string();
    if (!date.empty() && !has(out.ifd0, TAG_DATE_TIME))
        out.ifd0.push_back(ascii_entry(TAG_DATE_TIME, date));
    if (!date.empty() && !has(out.exif, TAG_DATE_TIME_ORIGINAL))
        out.exif.push_back(ascii_entry(TAG_DATE_TIME_ORIGINAL, date));
    const libraw_imgother_t& o = lr.other;
    if (o.shutter > 0 && !has(out.exif, TAG_EXPOSURE_TIME)) {
        // 1/250 s as 1/250, 2 s as 2/1.
        exif::Entry e = rational_entry(TAG_EXPOSURE_TIME, 1, 1);
        if (o.shutter < 1)
            e.rationals[0] = {1, static_cast<int64_t>(1 / o.shutter + 0.5)};
        else
            e.rationals[0] = {static_cast<int64_t>(o.shutter * 10 + 0.5), 10};
        out.exif.push_back(e);
    }
    if (o.aperture > 0 && !has(out.exif, TAG_F_NUMBER))
        out.exif.push_back(rational_entry(TAG_F_NUMBER, o.aperture, 10));
    if (o.iso_speed > 0 && !has(out.exif, TAG_ISO)) {
        exif::Entry e;
        e.tag = TAG_ISO;
        e.type = exif::Type::Short;
        e.count = 1;
        e.ints.push_back(std::min<int64_t>(65535, static_cast<int64_t>(o.iso_speed + 0.5)));
        out.exif.push_back(e);
    }
    if (o.focal_len > 0 && !has(out.exif, TAG_FOCAL_LENGTH))
        out.exif.push_back(rational_entry(TAG_FOCAL_LENGTH, o.focal_len, 10));
}

// The picture's EXIF, written for the developed picture (upright, its size).
void store_exif(Image& image, const libraw_data_t& lr, std::span<const uint8_t> data) {
    exif::ExifData ex = tiff_exif(data);
    add_libraw_exif(lr, ex);
    if (ex.ifd0.empty() && ex.exif.empty()) return;
    try {
        const Bytes block = exif::build_exif(ex);
        image.info_set("exif", exif_for_upright(block, image.width(), image.height(), true));
    } catch (const Error&) {
        // A camera's odd EXIF never costs the picture.
    }
}

Image open_camera_raw(std::shared_ptr<const Bytes> data) {
    const std::span<const uint8_t> bytes(*data);
    LibRawPtr lr = open_raw(bytes);
    // dcraw_emu -w: the camera's white balance; LibRaw's other defaults (AHD, sRGB, 8 bits,
    // the file's flip) stay.
    lr->params.use_camera_wb = 1;
    lr->params.output_bps = 8;
    check(libraw_unpack(lr.get()));
    check(libraw_dcraw_process(lr.get()));
    int code = LIBRAW_SUCCESS;
    ProcessedPtr developed(libraw_dcraw_make_mem_image(lr.get(), &code));
    if (!developed) fail(code != LIBRAW_SUCCESS ? code : LIBRAW_UNSPECIFIED_ERROR);
    Image image = image_of(*developed);
    developed.reset();
    store_exif(image, *lr, bytes);
    image.info_set("orientation", 1);
    return image;
}

}  // namespace

std::optional<CameraRawPreview> camera_raw_preview(std::span<const uint8_t> data) {
    LibRawPtr lr = open_raw(data);
    const libraw_image_sizes_t& s = lr->sizes;
    const int orientation = orientation_of_flip(s.flip);
    int full_width = s.iwidth ? s.iwidth : s.width, full_height = s.iheight ? s.iheight : s.height;
    if (orientation_swaps_sides(orientation)) std::swap(full_width, full_height);
    const libraw_thumbnail_t& t = lr->thumbnail;
    if (t.tlength == 0 || t.tlength > data.size()) return std::nullopt;
    if (t.twidth != 0 && t.theight != 0 &&
        static_cast<uint64_t>(t.twidth) * t.theight > pixel_budget())
        return std::nullopt;
    if (libraw_unpack_thumb(lr.get()) != LIBRAW_SUCCESS) return std::nullopt;
    int code = LIBRAW_SUCCESS;
    ProcessedPtr thumb(libraw_dcraw_make_mem_thumb(lr.get(), &code));
    if (!thumb) return std::nullopt;
    Image image;
    try {
        if (thumb->type == LIBRAW_IMAGE_JPEG) {
            const std::string jpeg = "JPEG";
            image = open_memory(std::span<const uint8_t>(thumb->data, thumb->data_size),
                                std::span<const std::string>(&jpeg, 1));
            if (image.mode() != Mode::RGB && image.mode() != Mode::L) return std::nullopt;
        } else {
            image = image_of(*thumb);
        }
    } catch (const Error&) {
        return std::nullopt;
    }
    thumb.reset();
    // The preview is stored as the sensor data is: the raw file's orientation turns it (the
    // JPEG's own EXIF, when it has any, says the same or nothing).
    Image upright = turned_upright(image, orientation);
    return CameraRawPreview{std::move(upright), full_width, full_height};
}

namespace codec {

void register_camera_raw() {
    register_reader({CAMERA_RAW_FORMAT, is_camera_raw, open_camera_raw});
    register_extensions(CAMERA_RAW_FORMAT, {".dng", ".cr2", ".cr3", ".nef", ".nrw", ".arw", ".orf",
                                            ".rw2", ".raf", ".pef", ".srw"});
}

}  // namespace codec
}  // namespace imaging
