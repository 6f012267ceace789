// EXIF metadata: the raw block of a file ("Exif\0\0" and a TIFF structure) read into its IFDs,
// entry by entry with the stored type and typed values, and entries rendered as text.
//
// The reader never trusts an offset or a count: values outside the block, IFD loops and
// oversized counts drop the entry (or the IFD) concerned instead of failing the whole block.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/info.h"

namespace imaging::exif {

// The field types of TIFF 6.0 and EXIF (their numbers are the codes stored in the file).
enum class Type : uint16_t {
    Byte = 1,
    Ascii = 2,
    Short = 3,
    Long = 4,
    Rational = 5,
    SByte = 6,
    Undefined = 7,
    SShort = 8,
    SLong = 9,
    SRational = 10,
    Float = 11,
    Double = 12,
};

// "BYTE", "ASCII", ... as the standards write them.
std::string_view type_name(Type type);

struct Rational {
    int64_t numerator = 0;
    int64_t denominator = 1;
    double value() const;  // inf or nan for a zero denominator
    bool operator==(const Rational&) const = default;
};

// One IFD entry. Exactly one of the value members is filled, chosen by `type`:
//   ints       BYTE, SHORT, LONG, SBYTE, SSHORT, SLONG
//   rationals  RATIONAL, SRATIONAL
//   reals      FLOAT, DOUBLE
//   text       ASCII, cut at the first NUL
//   bytes      UNDEFINED
struct Entry {
    uint16_t tag = 0;
    Type type = Type::Undefined;
    uint32_t count = 0;  // as stored; the value members may hold fewer (see `truncated`)
    std::vector<int64_t> ints;
    std::vector<Rational> rationals;
    std::vector<double> reals;
    std::string text;
    Bytes bytes;
    bool truncated = false;  // more values were stored than the reader keeps
};

// The IFDs of an EXIF block. IFD1 describes the thumbnail.
enum class IfdKind { Ifd0, Exif, Gps, Interop, Ifd1 };

inline constexpr uint16_t TAG_EXIF_IFD = 0x8769;
inline constexpr uint16_t TAG_GPS_IFD = 0x8825;
inline constexpr uint16_t TAG_INTEROP_IFD = 0xA005;
inline constexpr uint16_t TAG_THUMBNAIL_OFFSET = 0x0201;  // JPEGInterchangeFormat
inline constexpr uint16_t TAG_THUMBNAIL_LENGTH = 0x0202;  // JPEGInterchangeFormatLength

struct ExifData {
    bool big_endian = false;  // "MM" byte order
    // Entries in file order; the pointer tags to the other IFDs stay in their parent.
    std::vector<Entry> ifd0, exif, gps, interop, ifd1;
    Bytes thumbnail;  // the JPEG thumbnail that IFD1 points to, when it lies inside the block

    const std::vector<Entry>& ifd(IfdKind kind) const;
    // The entry with this tag in that IFD, or nullptr.
    const Entry* find(IfdKind kind, uint16_t tag) const;
    bool empty() const;
};

// Limits that keep a hostile block from costing more than a small multiple of its size.
inline constexpr uint32_t MAX_VALUES_PER_ENTRY = 1u << 16;
inline constexpr size_t MAX_DECODED_BYTES = size_t{16} << 20;

// Reads an EXIF block: "Exif\0\0" followed by a TIFF header, or a bare TIFF header ("II*\0" /
// "MM\0*"). Throws Error("not an EXIF block") when neither header is there and
// Error("truncated EXIF data") when IFD0 is not inside the block. Damage past that point only
// loses the entries or IFDs it touches.
ExifData parse_exif(std::span<const uint8_t> block);

// Writes `data` as an EXIF block in its byte order: "Exif\0\0", the TIFF header, IFD0, the
// Exif IFD with its interoperability IFD, the GPS IFD, then IFD1 and its thumbnail. Entries
// are written sorted by tag with the values they hold; the pointer tags are made afresh for
// the IFDs that have entries (and for a thumbnail), whatever the source entries said.
Bytes build_exif(const ExifData& data);

// The tag's name for an IFD: the GPS list for the GPS IFD, the interoperability list (then the
// TIFF and EXIF list) for the interoperability IFD, the TIFF and EXIF list otherwise. Empty
// when the list does not know the tag.
std::string_view tag_name(IfdKind kind, uint16_t tag);

// The name, or the tag number in decimal when the list does not know it.
std::string tag_label(IfdKind kind, uint16_t tag);

// The value as text: numbers in decimal, rationals as decimal fractions, several values as
// "(a, b, c)", ASCII as its text, UNDEFINED bytes escaped ("\x00" for unprintable bytes, long
// values cut with their size noted). The Windows XP tags (UTF-16 in BYTEs) and UserComment are
// decoded to text.
std::string entry_text(const Entry& entry);

}  // namespace imaging::exif
