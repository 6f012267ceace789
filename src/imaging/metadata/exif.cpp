// EXIF block reader: TIFF header, IFD0 and IFD1, the Exif, GPS and interoperability IFDs, and
// the text form of entries.
#include "imaging/metadata/exif.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "imaging/error.h"
#include "imaging/metadata/exif_tags.h"

namespace imaging::exif {
namespace {

// Optional APP1 prefix: parse_exif strips it when present, and build_exif writes it in front of
// every block it builds.
constexpr uint8_t EXIF_HEADER[6] = {'E', 'x', 'i', 'f', 0, 0};
// Type 13 (IFD) of the TIFF extensions is an offset stored as a LONG; it is read as one.
constexpr uint16_t TYPE_IFD = 13;

// Bytes per value of a TIFF field type; for example, type 5 is a pair of 32-bit numbers, so 8. A
// result of 0 marks an unknown type, which read_entry skips.
size_t type_size(uint16_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
            return 1;
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
        case 11:
        case TYPE_IFD:
            return 4;
        case 5:
        case 10:
        case 12:
            return 8;
        default:
            return 0;
    }
}

// Offsets are relative to the start of the TIFF header, after any Exif prefix. u16, u32, u64 and
// at do not check bounds, so every read must be preceded by a has() check that covers it.
class Reader {
  public:
    Reader(std::span<const uint8_t> tiff, bool big_endian) : tiff_(tiff), big_(big_endian) {}

    size_t size() const { return tiff_.size(); }
    // Checking offset first and then comparing length with size - offset avoids an addition that
    // could wrap. With size 100, offset 98 and length 4, it tests 4 <= 2 and gives false.
    bool has(uint64_t offset, uint64_t length) const {
        return offset <= tiff_.size() && length <= tiff_.size() - offset;
    }
    uint16_t u16(size_t at) const {
        const uint8_t* p = tiff_.data() + at;
        return big_ ? static_cast<uint16_t>(p[0] << 8 | p[1])
                    : static_cast<uint16_t>(p[1] << 8 | p[0]);
    }
    uint32_t u32(size_t at) const {
        const uint8_t* p = tiff_.data() + at;
        return big_ ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                    : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
    // In little-endian data the first four bytes hold the low half, so the two halves are swapped
    // before they are combined.
    uint64_t u64(size_t at) const {
        uint64_t hi = u32(at), lo = u32(at + 4);
        if (!big_) std::swap(hi, lo);
        return hi << 32 | lo;
    }
    const uint8_t* at(size_t offset) const { return tiff_.data() + offset; }

  private:
    std::span<const uint8_t> tiff_;
    bool big_;
};

// One Parser serves a whole block. visited_ is shared by all read_ifd calls, so a pointer back to
// an IFD that was already read yields nothing, and no loop can form. decoded_ totals the decoded
// bytes of every IFD against MAX_DECODED_BYTES.
class Parser {
  public:
    Parser(const Reader& reader) : r_(reader) {}

    // Reads the IFD at `offset` into `out`; returns the offset of the next IFD (0 for none).
    // An offset already read, or outside the block, gives an empty IFD and no next one.
    uint32_t read_ifd(uint32_t offset, std::vector<Entry>& out) {
        // Offset 0 is what pointer() returns for a missing tag, so an absent sub-IFD simply leaves
        // `out` empty.
        if (offset == 0 || !r_.has(offset, 2)) return 0;
        if (std::find(visited_.begin(), visited_.end(), offset) != visited_.end()) return 0;
        visited_.push_back(offset);
        const size_t n = r_.u16(offset);
        size_t pos = size_t{offset} + 2;
        // A table that runs past the end of the block stops at its last whole entry; the entries
        // already read are kept.
        for (size_t i = 0; i < n && r_.has(pos, 12); ++i, pos += 12)
            read_entry(pos, out);
        // An IFD with no entries gives no next offset.
        return r_.has(pos, 4) && n > 0 ? r_.u32(pos) : 0;
    }

  private:
    void read_entry(size_t pos, std::vector<Entry>& out) {
        const uint16_t tag = r_.u16(pos);
        uint16_t type = r_.u16(pos + 2);
        const uint32_t count = r_.u32(pos + 4);
        const size_t unit = type_size(type);
        if (unit == 0) return;  // unknown type: its size, and so its value, cannot be known
        const uint64_t total = uint64_t{count} * unit;  // at most 2^35, no overflow
        // A value of at most four bytes sits in the entry's own last four bytes; a longer one is
        // stored elsewhere at the offset found there. For example, three SHORTs take 6 bytes, so
        // they are read through the offset.
        size_t data = pos + 8;
        if (total > 4) {
            data = r_.u32(pos + 8);
            // An entry whose value lies outside the block is dropped without any error.
            if (!r_.has(data, total)) return;
        }
        // count keeps the declared number of values while only `kept` are decoded; truncated
        // records the cut, and the text renderers show it as "...".
        const uint32_t kept = std::min(count, MAX_VALUES_PER_ENTRY);
        const size_t kept_bytes = size_t{kept} * unit;
        // Written as a subtraction so the sum cannot wrap. decoded_ never exceeds the limit,
        // because it only grows when the entry fits. Once the budget is used, every later entry of
        // the block is dropped.
        if (kept_bytes > MAX_DECODED_BYTES - decoded_) return;
        decoded_ += kept_bytes;
        // After this, pointer() finds sub-IFD offsets stored as type 13 as well as those stored as
        // LONG.
        if (type == TYPE_IFD) type = static_cast<uint16_t>(Type::Long);

        Entry e;
        e.tag = tag;
        e.type = static_cast<Type>(type);
        e.count = count;
        e.truncated = kept < count;
        // Points at the inline bytes or the out-of-line value; has() has already covered all
        // `total` bytes.
        const uint8_t* p = r_.at(data);
        // No default case is needed: type_size rejected every number that has no Type value, and
        // type 13 has just been mapped to Long.
        switch (e.type) {
            case Type::Byte:
                e.ints.assign(p, p + kept);
                break;
            case Type::SByte:
                for (uint32_t i = 0; i < kept; ++i)
                    e.ints.push_back(static_cast<int8_t>(p[i]));
                break;
            case Type::Short:
            case Type::SShort:
                for (uint32_t i = 0; i < kept; ++i) {
                    uint16_t v = r_.u16(data + 2 * i);
                    e.ints.push_back(e.type == Type::Short ? int64_t{v}
                                                           : int64_t{static_cast<int16_t>(v)});
                }
                break;
            case Type::Long:
            case Type::SLong:
                for (uint32_t i = 0; i < kept; ++i) {
                    uint32_t v = r_.u32(data + 4 * i);
                    e.ints.push_back(e.type == Type::Long ? int64_t{v}
                                                          : int64_t{static_cast<int32_t>(v)});
                }
                break;
            case Type::Rational:
            case Type::SRational:
                for (uint32_t i = 0; i < kept; ++i) {
                    // For SRational both halves are reinterpreted as signed 32-bit, so 0xFFFFFFFF
                    // reads as -1.
                    uint32_t n = r_.u32(data + 8 * i), d = r_.u32(data + 8 * i + 4);
                    if (e.type == Type::Rational)
                        e.rationals.push_back({int64_t{n}, int64_t{d}});
                    else
                        e.rationals.push_back({static_cast<int32_t>(n), static_cast<int32_t>(d)});
                }
                break;
            case Type::Float:
                for (uint32_t i = 0; i < kept; ++i) {
                    uint32_t bits = r_.u32(data + 4 * i);
                    float f;
                    // The stored bits are copied straight into a float, with no numeric
                    // conversion.
                    std::memcpy(&f, &bits, 4);
                    e.reals.push_back(f);
                }
                break;
            case Type::Double:
                for (uint32_t i = 0; i < kept; ++i) {
                    uint64_t bits = r_.u64(data + 8 * i);
                    double d;
                    std::memcpy(&d, &bits, 8);
                    e.reals.push_back(d);
                }
                break;
            case Type::Ascii: {
                // Text ends at the first NUL, or after `kept` bytes when none is found; the NUL
                // itself is not kept.
                const uint8_t* end = std::find(p, p + kept, uint8_t{0});
                e.text.assign(p, end);
                break;
            }
            case Type::Undefined:
                e.bytes.assign(p, p + kept);
                break;
        }
        out.push_back(std::move(e));
    }

    const Reader& r_;
    std::vector<uint32_t> visited_;
    size_t decoded_ = 0;
};

// The offset held by a pointer tag, or 0.
uint32_t pointer(const std::vector<Entry>& ifd, uint16_t tag) {
    // The first LONG entry with this tag wins. Its first value is taken as the offset, and 0
    // stands for none.
    for (const Entry& e : ifd)
        if (e.tag == tag && e.type == Type::Long && !e.ints.empty())
            return static_cast<uint32_t>(e.ints[0]);
    return 0;
}

// Ten significant digits in general form, so 1/3 prints as 0.3333333333. NaN and infinities are
// spelled out because Rational::value returns them for zero denominators.
void append_number(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
        return;
    }
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10);
    out.append(buf, res.ptr);
}

template <class T, class F>
std::string join(const std::vector<T>& values, bool truncated, F&& append) {
    std::string out;
    const bool sequence = values.size() != 1 || truncated;
    if (sequence) out += '(';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        append(out, values[i]);
    }
    if (truncated) out += ", ...";
    if (sequence) out += ')';
    return out;
}

// Standard UTF-8 encoding by range. For example, U+00E9 becomes C3 A9. utf16_text never passes
// anything above U+10FFFF.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 code units to UTF-8, stopping at a NUL; unpaired surrogates become U+FFFD.
std::string utf16_text(const uint8_t* p, size_t size, bool big_endian) {
    // A trailing odd byte is ignored, since n counts whole 16-bit units.
    std::string out;
    const size_t n = size / 2;
    auto unit = [&](size_t i) -> uint32_t {
        return big_endian ? uint32_t{p[2 * i]} << 8 | p[2 * i + 1]
                          : uint32_t{p[2 * i + 1]} << 8 | p[2 * i];
    };
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = unit(i);
        if (c == 0) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) < 0xE000) {
            // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
            // and both units are consumed.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        append_utf8(out, c);
    }
    return out;
}

// Printable ASCII as is, everything else as \xNN (and the backslash doubled); values longer
// than the limit are cut and their size noted, since a maker note may run to many kilobytes.
std::string escaped(const uint8_t* p, size_t size, bool truncated) {
    // The reported size is the number of bytes held, which for a truncated entry is fewer than its
    // declared count.
    constexpr size_t LIMIT = 256;
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < std::min(size, LIMIT); ++i) {
        const uint8_t c = p[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // For example, a newline byte 0x0A comes out as the four characters \x0a.
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    if (size > LIMIT || truncated) out += "... (" + std::to_string(size) + " bytes)";
    return out;
}

// User comment tag; entry_text decodes its UNDEFINED value through user_comment_text.
constexpr uint16_t TAG_USER_COMMENT = 0x9286;

// The first eight bytes name the character code. ASCII, or an all-zero code, gives the text up to
// the first NUL, but only when every byte is below 0x80. UNICODE decodes UTF-16. Any other code, a
// non-ASCII result, or a value shorter than eight bytes falls back to escaping the whole value,
// prefix included.
std::string user_comment_text(const Entry& e) {
    const Bytes& b = e.bytes;
    if (b.size() >= 8) {
        const uint8_t* body = b.data() + 8;
        const size_t size = b.size() - 8;
        if (std::memcmp(b.data(), "ASCII\0\0\0", 8) == 0 ||
            std::memcmp(b.data(), "\0\0\0\0\0\0\0\0", 8) == 0) {
            std::string text(body, std::find(body, body + size, uint8_t{0}));
            if (std::all_of(text.begin(), text.end(),
                            [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
                return text;
        }
        if (std::memcmp(b.data(), "UNICODE\0", 8) == 0) {
            // The byte order is meant to be the block's, but writers disagree; text in the
            // Latin range tells it by where its zero bytes are.
            const bool big = size >= 2 && body[0] == 0 && body[1] != 0;
            return utf16_text(body, size, big);
        }
    }
    return escaped(b.data(), b.size(), e.truncated);
}

}  // namespace

// Indexed by the TIFF type number. Index 0 and anything above 12 give an empty name.
std::string_view type_name(Type type) {
    static constexpr std::array<std::string_view, 13> NAMES = {
        "",          "BYTE",   "ASCII", "SHORT",     "LONG",  "RATIONAL", "SBYTE",
        "UNDEFINED", "SSHORT", "SLONG", "SRATIONAL", "FLOAT", "DOUBLE"};
    const auto i = static_cast<size_t>(type);
    return i < NAMES.size() ? NAMES[i] : std::string_view{};
}

// 0/0 gives NaN and n/0 gives an infinity with the sign of n; for example, -3/0 gives -inf.
double Rational::value() const {
    if (denominator == 0)
        return numerator == 0 ? std::numeric_limits<double>::quiet_NaN()
                              : std::copysign(std::numeric_limits<double>::infinity(),
                                              static_cast<double>(numerator));
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

// Ifd1 breaks out to the final return, which also answers any value outside the enum.
const std::vector<Entry>& ExifData::ifd(IfdKind kind) const {
    switch (kind) {
        case IfdKind::Ifd0:
            return ifd0;
        case IfdKind::Exif:
            return exif;
        case IfdKind::Gps:
            return gps;
        case IfdKind::Interop:
            return interop;
        case IfdKind::Ifd1:
            break;
    }
    return ifd1;
}

// Linear search that returns the first entry with the tag, or nullptr when there is none.
const Entry* ExifData::find(IfdKind kind, uint16_t tag) const {
    for (const Entry& e : ifd(kind))
        if (e.tag == tag) return &e;
    return nullptr;
}

bool ExifData::empty() const {
    return ifd0.empty() && exif.empty() && gps.empty() && interop.empty() && ifd1.empty();
}

// Accepts a block with or without the six-byte Exif prefix. The byte-order mark decides how every
// later number is read. Throws Error for an unknown mark or a header cut short; a damaged IFD only
// loses entries.
ExifData parse_exif(std::span<const uint8_t> block) {
    std::span<const uint8_t> tiff = block;
    if (tiff.size() >= 6 && std::memcmp(tiff.data(), EXIF_HEADER, 6) == 0) tiff = tiff.subspan(6);
    if (tiff.size() < 4) throw Error("not an EXIF block");
    ExifData data;
    if (std::memcmp(tiff.data(), "II*\0", 4) == 0)
        data.big_endian = false;
    else if (std::memcmp(tiff.data(), "MM\0*", 4) == 0)
        data.big_endian = true;
    else
        throw Error("not an EXIF block");

    Reader reader(tiff, data.big_endian);
    if (!reader.has(4, 4)) throw Error("truncated EXIF data");
    const uint32_t first = reader.u32(4);
    // An offset below 8 would point into the header itself.
    if (first < 8 || !reader.has(first, 2)) throw Error("truncated EXIF data");

    Parser parser(reader);
    // IFD0 is read first because the other pointers live in it. The order of reads matters:
    // visited_ is shared, so when two pointers name the same offset, only the first IFD read gets
    // its entries.
    const uint32_t next = parser.read_ifd(first, data.ifd0);
    parser.read_ifd(pointer(data.ifd0, TAG_EXIF_IFD), data.exif);
    parser.read_ifd(pointer(data.ifd0, TAG_GPS_IFD), data.gps);
    // The interoperability pointer belongs in the Exif IFD; some writers put it in IFD0.
    uint32_t interop = pointer(data.exif, TAG_INTEROP_IFD);
    // Only consulted when the Exif IFD has no such pointer.
    if (interop == 0) interop = pointer(data.ifd0, TAG_INTEROP_IFD);
    parser.read_ifd(interop, data.interop);
    parser.read_ifd(next, data.ifd1);

    const uint32_t thumb = pointer(data.ifd1, TAG_THUMBNAIL_OFFSET);
    const uint32_t thumb_size = pointer(data.ifd1, TAG_THUMBNAIL_LENGTH);
    // The thumbnail length tag is also read through pointer(), so both tags must be LONG. The
    // thumbnail is copied only if its whole range lies inside the block.
    if (thumb != 0 && thumb_size != 0 && reader.has(thumb, thumb_size))
        data.thumbnail.assign(reader.at(thumb), reader.at(thumb) + thumb_size);
    return data;
}

namespace {

// These tags hold offsets into the layout they were read from. build_exif drops them and writes
// new ones that match the layout it builds.
bool is_pointer_tag(uint16_t tag) {
    return tag == TAG_EXIF_IFD || tag == TAG_GPS_IFD || tag == TAG_INTEROP_IFD ||
           tag == TAG_THUMBNAIL_OFFSET || tag == TAG_THUMBNAIL_LENGTH;
}

// Mirror of Reader for output. Every write appends to the caller's buffer in the chosen byte
// order.
class Writer {
  public:
    explicit Writer(bool big_endian) : big_(big_endian) {}

    // Takes a 32-bit argument and writes only its low 16 bits.
    void u16(Bytes& out, uint32_t v) const {
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        out.push_back(big_ ? b[1] : b[0]);
        out.push_back(big_ ? b[0] : b[1]);
    }
    void u32(Bytes& out, uint32_t v) const {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * (big_ ? 3 - i : i))));
    }
    void u64(Bytes& out, uint64_t v) const {
        u32(out, static_cast<uint32_t>(big_ ? v >> 32 : v));
        u32(out, static_cast<uint32_t>(big_ ? v : v >> 32));
    }

    // The value bytes of an entry and the count they make.
    Bytes value(const Entry& e, uint32_t& count) const {
        Bytes v;
        switch (e.type) {
            case Type::Byte:
            case Type::SByte:
                for (int64_t i : e.ints)
                    v.push_back(static_cast<uint8_t>(i));
                count = static_cast<uint32_t>(e.ints.size());
                break;
            case Type::Short:
            case Type::SShort:
                for (int64_t i : e.ints)
                    u16(v, static_cast<uint32_t>(i));
                count = static_cast<uint32_t>(e.ints.size());
                break;
            case Type::Long:
            case Type::SLong:
                for (int64_t i : e.ints)
                    u32(v, static_cast<uint32_t>(i));
                count = static_cast<uint32_t>(e.ints.size());
                break;
            case Type::Rational:
            case Type::SRational:
                for (const Rational& r : e.rationals) {
                    u32(v, static_cast<uint32_t>(r.numerator));
                    u32(v, static_cast<uint32_t>(r.denominator));
                }
                count = static_cast<uint32_t>(e.rationals.size());
                break;
            case Type::Float:
                for (double d : e.reals) {
                    const float f = static_cast<float>(d);
                    uint32_t bits;
                    std::memcpy(&bits, &f, 4);
                    u32(v, bits);
                }
                count = static_cast<uint32_t>(e.reals.size());
                break;
            case Type::Double:
                for (double d : e.reals) {
                    uint64_t bits;
                    std::memcpy(&bits, &d, 8);
                    u64(v, bits);
                }
                count = static_cast<uint32_t>(e.reals.size());
                break;
            case Type::Ascii:
                v.assign(e.text.begin(), e.text.end());
                v.push_back(0);
                count = static_cast<uint32_t>(v.size());
                break;
            case Type::Undefined:
                v = e.bytes;
                count = static_cast<uint32_t>(v.size());
                break;
        }
        return v;
    }

  private:
    bool big_;
};

// One IFD ready for layout: entries sorted by tag; pointer entries get their value later.
struct PlannedIfd {
    std::vector<Entry> entries;
    std::vector<std::pair<uint16_t, int>> pointers;  // tag -> index of the IFD it points to
    bool thumbnail = false;
    uint32_t offset = 0;

    size_t table_size() const {
        return 2 + 12 * (entries.size() + pointers.size() + 2 * thumbnail) + 4;
    }
};

}  // namespace

// Works in two passes. The first gives every written IFD its offset and sizes its value area. The
// second writes the tables, because a pointer row needs the offset of an IFD written later. IFDs
// go out in the order IFD0, Exif, Interop, GPS, IFD1, and the thumbnail goes last.
Bytes build_exif(const ExifData& data) {
    const Writer w(data.big_endian);
    enum { IFD0, EXIF, INTEROP, GPS, IFD1, COUNT };
    PlannedIfd plan[COUNT];
    const std::vector<Entry>* sources[COUNT] = {&data.ifd0, &data.exif, &data.interop, &data.gps,
                                                &data.ifd1};
    for (int i = 0; i < COUNT; ++i)
        for (const Entry& e : *sources[i])
            if (!is_pointer_tag(e.tag)) plan[i].entries.push_back(e);
    plan[IFD1].thumbnail = !data.thumbnail.empty();
    const bool has_ifd1 = !plan[IFD1].entries.empty() || plan[IFD1].thumbnail;
    // The interop pointer goes into the Exif IFD, so the Exif IFD is written even when the interop
    // IFD is its only content.
    if (!plan[INTEROP].entries.empty()) plan[EXIF].pointers.push_back({TAG_INTEROP_IFD, INTEROP});
    if (!plan[EXIF].entries.empty() || !plan[EXIF].pointers.empty())
        plan[IFD0].pointers.push_back({TAG_EXIF_IFD, EXIF});
    if (!plan[GPS].entries.empty()) plan[IFD0].pointers.push_back({TAG_GPS_IFD, GPS});

    // Layout: each IFD table followed by its values longer than four bytes (kept at even
    // offsets, as TIFF asks); the thumbnail last.
    std::vector<Bytes> values[COUNT];
    std::vector<uint32_t> counts[COUNT];
    uint32_t pos = 8;
    for (int i = 0; i < COUNT; ++i) {
        // Empty IFDs are skipped, and their offset stays 0. IFD0 is always written, because the
        // header points at offset 8. IFD1 is written when it has entries or a thumbnail.
        if (plan[i].entries.empty() && plan[i].pointers.empty() && !(i == IFD1 && has_ifd1) &&
            i != IFD0)
            continue;
        // Offsets count from the TIFF header, which starts after the six-byte prefix; pos also
        // starts at 8, so no written IFD ends up at offset 0.
        plan[i].offset = pos;
        pos += static_cast<uint32_t>(plan[i].table_size());
        for (const Entry& e : plan[i].entries) {
            uint32_t count = 0;
            values[i].push_back(w.value(e, count));
            counts[i].push_back(count);
            if (values[i].back().size() > 4)
                pos += static_cast<uint32_t>((values[i].back().size() + 1) & ~size_t{1});
        }
    }
    // The thumbnail follows the last value area. It is not padded, and its offset may be odd.
    const uint32_t thumbnail_offset = pos;

    Bytes out;
    // The final size is pos plus the prefix plus the thumbnail, when one is written.
    out.reserve(pos + 6 + data.thumbnail.size());
    for (uint8_t c : EXIF_HEADER)
        out.push_back(c);
    const uint8_t order = data.big_endian ? 'M' : 'I';
    out.push_back(order);
    out.push_back(order);
    // 42 is the TIFF magic number. 8 places IFD0 right after the 8-byte header, matching the first
    // offset planned above.
    w.u16(out, 42);
    w.u32(out, 8);
    for (int i = 0; i < COUNT; ++i) {
        PlannedIfd& ifd = plan[i];
        // Offset 0 marks an IFD skipped in the first pass.
        if (ifd.offset == 0) continue;
        // Table rows sorted by tag: entries, pointers and thumbnail tags merged.
        struct Row {
            uint16_t tag, type;
            uint32_t count, inline_or_offset;
            const Bytes* inline_value;
        };
        std::vector<Row> rows;
        // Walks the entries in the same order and with the same rounding as the first pass, so
        // these offsets match the positions where the values are written below.
        uint32_t data_pos = ifd.offset + static_cast<uint32_t>(ifd.table_size());
        for (size_t k = 0; k < ifd.entries.size(); ++k) {
            const Bytes& v = values[i][k];
            Row row{ifd.entries[k].tag, static_cast<uint16_t>(ifd.entries[k].type), counts[i][k], 0,
                    nullptr};
            if (v.size() > 4) {
                row.inline_or_offset = data_pos;
                data_pos += static_cast<uint32_t>((v.size() + 1) & ~size_t{1});
            } else {
                // Points into values[i], which is not changed while the rows are used.
                row.inline_value = &v;
            }
            rows.push_back(row);
        }
        for (auto [tag, target] : ifd.pointers)
            rows.push_back(
                {tag, static_cast<uint16_t>(Type::Long), 1, plan[target].offset, nullptr});
        if (ifd.thumbnail) {
            rows.push_back({TAG_THUMBNAIL_OFFSET, static_cast<uint16_t>(Type::Long), 1,
                            thumbnail_offset, nullptr});
            rows.push_back({TAG_THUMBNAIL_LENGTH, static_cast<uint16_t>(Type::Long), 1,
                            static_cast<uint32_t>(data.thumbnail.size()), nullptr});
        }
        // TIFF tables are sorted by tag. A stable sort keeps entries with equal tags in their
        // source order.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.tag < b.tag; });
        w.u16(out, static_cast<uint32_t>(rows.size()));
        for (const Row& row : rows) {
            w.u16(out, row.tag);
            w.u16(out, row.type);
            w.u32(out, row.count);
            if (row.inline_value) {
                Bytes v = *row.inline_value;
                // Short inline values are left-aligned and padded with zeros to the 4-byte field.
                v.resize(4, 0);
                out.insert(out.end(), v.begin(), v.end());
            } else {
                w.u32(out, row.inline_or_offset);
            }
        }
        // Only IFD0 links on, to IFD1; every other table ends the chain with 0.
        w.u32(out, i == IFD0 && has_ifd1 ? plan[IFD1].offset : 0);
        // Values are written in entry order, not sorted row order, matching the data_pos
        // assignments; each odd-sized value gets one pad byte.
        for (const Bytes& v : values[i]) {
            if (v.size() <= 4) continue;
            out.insert(out.end(), v.begin(), v.end());
            if (v.size() & 1) out.push_back(0);
        }
    }
    if (plan[IFD1].thumbnail) out.insert(out.end(), data.thumbnail.begin(), data.thumbnail.end());
    return out;
}

// Interoperability tags fall back to the general table when the interop table has no name.
std::string_view tag_name(IfdKind kind, uint16_t tag) {
    switch (kind) {
        case IfdKind::Gps:
            return gps_tag_name(tag);
        case IfdKind::Interop: {
            std::string_view name = interop_tag_name(tag);
            return name.empty() ? tiff_exif_tag_name(tag) : name;
        }
        default:
            return tiff_exif_tag_name(tag);
    }
}

// An unknown tag is shown as its decimal number; 0x1234 becomes "4660".
std::string tag_label(IfdKind kind, uint16_t tag) {
    std::string_view name = tag_name(kind, tag);
    return name.empty() ? std::to_string(tag) : std::string(name);
}

// Makes one display string per entry. In the UTF-16 case below, the BYTE values (0 to 255) are
// turned back into raw bytes and decoded as little-endian. Text is returned unquoted. The default
// case covers all the integer types, using the join format.
std::string entry_text(const Entry& e) {
    // Windows Explorer's own tags: UTF-16LE text stored as BYTEs.
    if (e.type == Type::Byte && e.tag >= 0x9C9B && e.tag <= 0x9C9F) {
        Bytes raw(e.ints.begin(), e.ints.end());
        return utf16_text(raw.data(), raw.size(), false);
    }
    switch (e.type) {
        case Type::Ascii:
            return e.text;
        case Type::Undefined:
            return e.tag == TAG_USER_COMMENT ? user_comment_text(e)
                                             : escaped(e.bytes.data(), e.bytes.size(), e.truncated);
        case Type::Rational:
        case Type::SRational:
            return join(e.rationals, e.truncated,
                        [](std::string& out, const Rational& r) { append_number(out, r.value()); });
        case Type::Float:
        case Type::Double:
            return join(e.reals, e.truncated,
                        [](std::string& out, double v) { append_number(out, v); });
        default:
            return join(e.ints, e.truncated,
                        [](std::string& out, int64_t v) { out += std::to_string(v); });
    }
}

}  // namespace imaging::exif
