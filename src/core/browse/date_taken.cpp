// EXIF DateTimeOriginal from the start of a JPEG or TIFF file.
#include "core/browse/date_taken.h"

#include <fstream>
#include <vector>

#include "imaging/error.h"
#include "imaging/metadata/exif.h"

namespace core {
namespace {

constexpr uint16_t TAG_DATE_TIME_ORIGINAL = 0x9003;
// An EXIF segment is at most 64 KiB; the metadata segments before it (JFIF, another APP1 with
// XMP, ICC profile parts) rarely take more than a few hundred KiB together. A TIFF's IFDs
// may lie anywhere, but cameras write them at the start.
constexpr size_t HEAD_BYTES = size_t{1} << 20;
// Most files have their EXIF data in the first few KiB: read this much first.
constexpr size_t FIRST_BYTES = size_t{64} << 10;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (Howard Hinnant,
// "chrono-Compatible Low-Level Date Algorithms", days_from_civil).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::optional<int64_t> exif_date(std::span<const uint8_t> block) {
    try {
        const imaging::exif::ExifData data = imaging::exif::parse_exif(block);
        if (const auto* e = data.find(imaging::exif::IfdKind::Exif, TAG_DATE_TIME_ORIGINAL))
            return parse_exif_date(e->text);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

std::optional<int64_t> parse_exif_date(std::string_view text) {
    // Cut at a NUL or the end of the seconds: some writers pad the field.
    if (text.size() < 19) return std::nullopt;
    int v[6] = {};
    const size_t at[6] = {0, 5, 8, 11, 14, 17};
    const size_t len[6] = {4, 2, 2, 2, 2, 2};
    for (int k = 0; k < 6; ++k) {
        for (size_t i = 0; i < len[k]; ++i) {
            const char c = text[at[k] + i];
            if (c < '0' || c > '9') return std::nullopt;
            v[k] = v[k] * 10 + (c - '0');
        }
    }
    for (size_t sep : {size_t{4}, size_t{7}})
        if (text[sep] != ':' && text[sep] != '-') return std::nullopt;
    if (text[10] != ' ' || text[13] != ':' || text[16] != ':') return std::nullopt;
    static constexpr int MONTH_DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = v[0], month = v[1], day = v[2];
    if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
    if (day > MONTH_DAYS[month - 1] + (month == 2 && leap(year))) return std::nullopt;
    if (v[3] > 23 || v[4] > 59 || v[5] > 60) return std::nullopt;
    return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
           v[3] * 3600 + v[4] * 60 + v[5];
}

namespace {

// date_taken_of; `more` is set when the EXIF data may lie beyond `head`.
std::optional<int64_t> scan(std::span<const uint8_t> head, bool& more) {
    more = false;
    if (head.size() >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                             (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42))) {
        more = true;
        return exif_date(head);
    }
    if (head.size() < 4 || head[0] != 0xFF || head[1] != 0xD8) return std::nullopt;
    // The JPEG segments before the first scan: markers with a two-byte length that counts
    // itself (ITU T.81, B.1.1.4). The EXIF one is APP1 starting "Exif\0\0".
    size_t pos = 2;
    while (pos + 4 <= head.size()) {
        if (head[pos] != 0xFF) return std::nullopt;
        const uint8_t marker = head[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // scan or end: no EXIF
        const size_t length = (static_cast<size_t>(head[pos + 2]) << 8) | head[pos + 3];
        if (length < 2) return std::nullopt;
        const size_t body = pos + 4;
        const size_t end = pos + 2 + length;
        if (marker == 0xE1 && end <= head.size() && length >= 8 &&
            std::string_view(reinterpret_cast<const char*>(&head[body]), 6) ==
                std::string_view("Exif\0\0", 6))
            return exif_date(head.subspan(body, length - 2));
        pos = end;
    }
    more = true;
    return std::nullopt;
}

}  // namespace

std::optional<int64_t> date_taken_of(std::span<const uint8_t> head) {
    bool more = false;
    return scan(head, more);
}

std::optional<int64_t> read_date_taken(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> head(FIRST_BYTES);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    bool more = false;
    if (std::optional<int64_t> date = scan(head, more)) return date;
    if (!more || head.size() < FIRST_BYTES) return std::nullopt;  // all there was to read
    head.resize(HEAD_BYTES);
    in.read(reinterpret_cast<char*>(head.data() + FIRST_BYTES),
            static_cast<std::streamsize>(HEAD_BYTES - FIRST_BYTES));
    head.resize(FIRST_BYTES + static_cast<size_t>(in.gcount()));
    return date_taken_of(head);
}

}  // namespace core
