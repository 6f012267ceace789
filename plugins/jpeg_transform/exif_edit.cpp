#include "exif_edit.h"

#include <array>
#include <cstring>
#include <string_view>

namespace jpeg_transform {
namespace {

// Each transform as a 2 x 2 matrix on pixel coordinates (x right, y down) about the centre.
struct Matrix {
    int a, b, c, d;  // x' = a x + b y, y' = c x + d y
    bool operator==(const Matrix&) const = default;
};

constexpr std::array<Matrix, 8> MATRICES{{
    {1, 0, 0, 1},    // none
    {-1, 0, 0, 1},   // flip_h
    {1, 0, 0, -1},   // flip_v
    {0, 1, 1, 0},    // transpose
    {0, -1, -1, 0},  // transverse
    {0, -1, 1, 0},   // rot_90 (clockwise)
    {-1, 0, 0, -1},  // rot_180
    {0, 1, -1, 0},   // rot_270
}};

constexpr size_t EXIF_HEADER = 6;  // "Exif\0\0"
constexpr uint16_t TAG_ORIENTATION = 0x0112;
constexpr uint16_t TYPE_SHORT = 3;

class Tiff {
  public:
    Tiff(uint8_t* data, size_t size) : p_(data), size_(size) {
        if (size_ >= 8 && p_[0] == 'I' && p_[1] == 'I' && p_[2] == 42 && p_[3] == 0)
            little_ = true, ok_ = true;
        else if (size_ >= 8 && p_[0] == 'M' && p_[1] == 'M' && p_[2] == 0 && p_[3] == 42)
            little_ = false, ok_ = true;
    }
    bool ok() const { return ok_; }
    bool fits(size_t offset, size_t n) const { return offset <= size_ && n <= size_ - offset; }
    uint16_t u16(size_t o) const {
        return little_ ? static_cast<uint16_t>(p_[o] | p_[o + 1] << 8)
                       : static_cast<uint16_t>(p_[o] << 8 | p_[o + 1]);
    }
    uint32_t u32(size_t o) const {
        return little_ ? static_cast<uint32_t>(u16(o)) | static_cast<uint32_t>(u16(o + 2)) << 16
                       : static_cast<uint32_t>(u16(o)) << 16 | static_cast<uint32_t>(u16(o + 2));
    }
    void put16(size_t o, uint16_t v) {
        if (little_)
            p_[o] = static_cast<uint8_t>(v), p_[o + 1] = static_cast<uint8_t>(v >> 8);
        else
            p_[o] = static_cast<uint8_t>(v >> 8), p_[o + 1] = static_cast<uint8_t>(v);
    }
    void put32(size_t o, uint32_t v) {
        std::memset(p_ + o, 0, 4);
        if (little_)
            put16(o, static_cast<uint16_t>(v)), put16(o + 2, static_cast<uint16_t>(v >> 16));
        else
            put16(o, static_cast<uint16_t>(v >> 16)), put16(o + 2, static_cast<uint16_t>(v));
    }

    // IFD0's entries: where its entry list starts and how many there are; false when damaged.
    bool ifd0(size_t& entries, size_t& count) const {
        const size_t offset = u32(4);
        if (!fits(offset, 2)) return false;
        count = u16(offset);
        entries = offset + 2;
        return fits(entries, count * 12 + 4);
    }

  private:
    uint8_t* p_;
    size_t size_;
    bool little_ = false;
    bool ok_ = false;
};

bool is_exif(const uint8_t* data, size_t size) {
    return size > EXIF_HEADER && std::memcmp(data, "Exif\0\0", EXIF_HEADER) == 0;
}

// The orientation entry's value offset in `tiff`, or 0.
size_t orientation_value(const Tiff& tiff) {
    size_t entries = 0, count = 0;
    if (!tiff.ok() || !tiff.ifd0(entries, count)) return 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t e = entries + i * 12;
        if (tiff.u16(e) == TAG_ORIENTATION && tiff.u16(e + 2) == TYPE_SHORT && tiff.u32(e + 4) == 1)
            return e + 8;
    }
    return 0;
}

}  // namespace

Op compose(Op first, Op second) {
    const Matrix& f = MATRICES[static_cast<size_t>(first)];
    const Matrix& s = MATRICES[static_cast<size_t>(second)];
    const Matrix m{s.a * f.a + s.b * f.c, s.a * f.b + s.b * f.d, s.c * f.a + s.d * f.c,
                   s.c * f.b + s.d * f.d};
    for (size_t i = 0; i < MATRICES.size(); ++i)
        if (MATRICES[i] == m) return static_cast<Op>(i);
    return Op::none;  // not reached: the eight form a group
}

Op upright_op(int orientation) {
    switch (orientation) {
        case 2:
            return Op::flip_h;
        case 3:
            return Op::rot_180;
        case 4:
            return Op::flip_v;
        case 5:
            return Op::transpose;
        case 6:
            return Op::rot_90;
        case 7:
            return Op::transverse;
        case 8:
            return Op::rot_270;
        default:
            return Op::none;
    }
}

int jpeg_exif_orientation(const uint8_t* jpeg, size_t size) {
    if (size < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return 1;
    size_t pos = 2;
    while (pos + 4 <= size && jpeg[pos] == 0xFF) {
        const uint8_t marker = jpeg[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break;  // image data: no more metadata
        const size_t length = static_cast<size_t>(jpeg[pos + 2] << 8 | jpeg[pos + 3]);
        if (length < 2 || pos + 2 + length > size) break;
        const uint8_t* payload = jpeg + pos + 4;
        const size_t payload_size = length - 2;
        if (marker == 0xE1 && is_exif(payload, payload_size)) {
            // Read-only use: Tiff only writes through put16/put32.
            Tiff tiff(const_cast<uint8_t*>(payload) + EXIF_HEADER, payload_size - EXIF_HEADER);
            const size_t value = orientation_value(tiff);
            const int orientation = value ? tiff.u16(value) : 1;
            return orientation >= 1 && orientation <= 8 ? orientation : 1;
        }
        pos += 2 + length;
    }
    return 1;
}

size_t exif_reset_orientation(uint8_t* data, size_t size) {
    if (!is_exif(data, size)) return size;
    Tiff tiff(data + EXIF_HEADER, size - EXIF_HEADER);
    size_t entries = 0, count = 0;
    if (!tiff.ok() || !tiff.ifd0(entries, count)) return size;
    if (const size_t value = orientation_value(tiff)) tiff.put16(value, 1);
    tiff.put32(entries + count * 12, 0);  // no IFD1: no thumbnail
    return size;
}

void xmp_reset_orientation(uint8_t* data, size_t size) {
    static constexpr const char* KEYS[] = {"tiff:Orientation=\"", "tiff:Orientation='",
                                           "<tiff:Orientation>"};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* key : KEYS) {
        const std::string_view k(key);
        for (size_t at = text.find(k); at != std::string_view::npos; at = text.find(k, at + 1)) {
            const size_t value = at + k.size();
            if (value < size && data[value] >= '1' && data[value] <= '8') data[value] = '1';
        }
    }
}

}  // namespace jpeg_transform
