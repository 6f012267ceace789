// The image information list: the document's general and file properties and its XMP and
// EXIF metadata as (label, value) rows, and the same rows as one text for the clipboard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/image.h"
#include "imaging/info.h"

namespace core {

// One row of the list. An empty value makes the row a heading or, with an empty label too, a
// blank line.
struct InfoRow {
    std::string label;
    std::string value;
    bool operator==(const InfoRow&) const = default;
};

// A moment in local time, as the file system reports it.
struct LocalDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// What the list shows about the file a document was read from (UTF-8 texts). Size and time
// are missing when the file cannot be asked any more (deleted or moved since it was read);
// their rows then say "unknown".
struct FileFacts {
    std::string name;  // without its folder
    std::string full_path;
    std::optional<uint64_t> size;  // bytes
    std::optional<LocalDateTime> modified;
};

// "YYYY-MM-DD HH:MM:SS".
std::string format_date_time(const LocalDateTime& t);

// Below 1024 bytes "{n} Bytes", else "{size} ({n} Bytes)" with the size in KiB, MiB or GiB
// written with `decimal_point` and n grouped with commas whatever the locale.
std::string file_size_text(uint64_t n, std::string_view decimal_point = ".");

// The rows of an XMP packet that the image library has read into nested maps: a blank row,
// "XMP:", then the entries of the packet's description. A packet of another shape ends the
// section where the shape breaks; the rows before stay.
void add_xmp_rows(std::vector<InfoRow>& rows, const imaging::InfoMap& packet);

// The EXIF sections of an "Exif\0\0" block: IFD0, the Exif IFD, the GPS IFD and IFD1, each
// with a blank row and its heading, when it has entries. A block that cannot be read adds
// nothing.
void add_exif_rows(std::vector<InfoRow>& rows, const imaging::Bytes& block);

// The EXIF orientation the file stated, as the list shows it: "Rotate 90 CW (6), shown
// upright" (or "shown as stored" when it was not applied); empty without one.
std::string orientation_text(const imaging::Image& img);

// Every row for `img`: general properties (with the orientation), then, for a document read from a
// file, the file's properties, its XMP and EXIF data; a blank row last.
std::vector<InfoRow> image_info_rows(const imaging::Image& img,
                                     const std::optional<FileFacts>& file,
                                     std::string_view decimal_point = ".");

// The rows as text, CR LF between them: "{label}: {value}", or the label alone when the value
// is empty.
std::string image_info_text(const std::vector<InfoRow>& rows);

}  // namespace core
