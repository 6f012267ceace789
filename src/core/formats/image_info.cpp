#include "core/formats/image_info.h"

#include <cstdio>
#include <exception>
#include <span>

#include "core/bpp.h"
#include "core/file_size_text.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/orientation.h"
#include "imaging/metadata/xmp.h"
#include "imaging/mode.h"

namespace core {
namespace {

std::string strip(std::string_view text) {
    constexpr std::string_view BLANKS = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(BLANKS);
    return std::string(text.substr(first, last - first + 1));
}

std::string capitalized(std::string_view key) {
    std::string text(key);
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

// Maps open a nested block two blanks deeper; texts become rows when they hold more than
// blanks; lists and numbers have no row form and are left out.
void add_entries(std::vector<InfoRow>& rows, const imaging::InfoMap& map,
                 const std::string& indent) {
    for (const auto& [key, value] : map) {
        const std::string label = indent + capitalized(key);
        if (value.is_map()) {
            rows.push_back({label, ""});
            add_entries(rows, value.as_map(), indent + "  ");
        } else if (value.is_text()) {
            std::string text = strip(value.as_text());
            if (!text.empty()) rows.push_back({label, std::move(text)});
        }
    }
}

// The map under `key` of `map`, or nullptr when there is none.
const imaging::InfoMap* child_map(const imaging::InfoMap& map, std::string_view key) {
    auto it = map.find(key);
    if (it == map.end() || !it->second.is_map()) return nullptr;
    return &it->second.as_map();
}

void add_exif_section(std::vector<InfoRow>& rows, const imaging::exif::ExifData& data,
                      imaging::exif::IfdKind kind, const char* heading) {
    const auto& entries = data.ifd(kind);
    if (entries.empty()) return;
    rows.push_back({"", ""});
    rows.push_back({heading, ""});
    for (const auto& entry : entries)
        rows.push_back(
            {imaging::exif::tag_label(kind, entry.tag), imaging::exif::entry_text(entry)});
}

// The packet's bytes, whichever way the reader stored them.
std::optional<std::string_view> xmp_packet(const imaging::Image& img) {
    const imaging::InfoValue* value = img.info_get("xmp");
    if (!value) return std::nullopt;
    if (value->is_bytes()) {
        const imaging::Bytes& bytes = value->as_bytes();
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    if (value->is_text()) return std::string_view(value->as_text());
    return std::nullopt;
}

}  // namespace

std::string format_date_time(const LocalDateTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

std::string file_size_text(uint64_t n, std::string_view decimal_point) {
    const std::string bytes = group_digits(n, ",") + " Bytes";
    if (n < 1024) return bytes;
    return format_filesize(n, decimal_point) + " (" + bytes + ")";
}

void add_xmp_rows(std::vector<InfoRow>& rows, const imaging::InfoMap& packet) {
    rows.push_back({"", ""});
    rows.push_back({"XMP:", ""});
    const imaging::InfoMap* meta = child_map(packet, "xapmeta");
    if (!meta && !packet.contains("xapmeta")) meta = child_map(packet, "xmpmeta");
    const imaging::InfoMap* rdf = meta ? child_map(*meta, "RDF") : nullptr;
    if (!rdf) return;
    auto description = rdf->find("Description");
    if (description == rdf->end()) return;
    if (description->second.is_map()) {
        add_entries(rows, description->second.as_map(), "");
    } else if (description->second.is_list()) {
        for (const imaging::InfoValue& item : description->second.as_list()) {
            if (!item.is_map()) continue;
            imaging::InfoMap entries = item.as_map();
            entries.erase("about");
            if (!entries.empty()) add_entries(rows, entries, "");
        }
    }
}

void add_exif_rows(std::vector<InfoRow>& rows, const imaging::Bytes& block) {
    imaging::exif::ExifData data;
    try {
        data = imaging::exif::parse_exif(block);
    } catch (const std::exception&) {
        return;
    }
    using imaging::exif::IfdKind;
    add_exif_section(rows, data, IfdKind::Ifd0, "EXIF - General:");
    add_exif_section(rows, data, IfdKind::Exif, "EXIF - IFD:");
    add_exif_section(rows, data, IfdKind::Gps, "EXIF - GPSInfo:");
    add_exif_section(rows, data, IfdKind::Ifd1, "EXIF - Thumbnail:");
}

std::vector<InfoRow> image_info_rows(const imaging::Image& img,
                                     const std::optional<FileFacts>& file,
                                     std::string_view decimal_point) {
    std::vector<InfoRow> rows{
        {"General Properties:", ""},
        {"Format", img.format()},
        {"Mode", std::string(imaging::mode_name(img.mode()))},
        {"BPP", std::to_string(get_bpp(img))},
        {"Size", std::to_string(img.width()) + " x " + std::to_string(img.height())},
    };
    if (std::string text = orientation_text(img); !text.empty())
        rows.push_back({"Orientation", std::move(text)});
    if (file) {
        rows.push_back({"File name", file->name});
        rows.push_back({"Full path", file->full_path});
        rows.push_back(
            {"File size", file->size ? file_size_text(*file->size, decimal_point) : "unknown"});
        rows.push_back(
            {"File date/time", file->modified ? format_date_time(*file->modified) : "unknown"});
        if (std::optional<std::string_view> packet = xmp_packet(img)) {
            imaging::InfoMap parsed;
            try {
                parsed = imaging::xmp::parse_xmp(*packet);
            } catch (const std::exception&) {
                // A damaged packet still shows that there is one.
            }
            add_xmp_rows(rows, parsed);
        }
        if (const imaging::InfoValue* exif = img.info_get("exif"); exif && exif->is_bytes())
            add_exif_rows(rows, exif->as_bytes());
    }
    rows.push_back({"", ""});
    return rows;
}

std::string orientation_text(const imaging::Image& img) {
    const imaging::InfoValue* v = img.info_get("orientation");
    if (!v || !v->is_int() || v->as_int() < 1 || v->as_int() > 8) return {};
    static constexpr const char* NAMES[] = {"Horizontal (normal)",
                                            "Mirror horizontal",
                                            "Rotate 180",
                                            "Mirror vertical",
                                            "Mirror horizontal and rotate 270 CW",
                                            "Rotate 90 CW",
                                            "Mirror horizontal and rotate 90 CW",
                                            "Rotate 270 CW"};
    const int64_t n = v->as_int();
    std::string text = std::string(NAMES[n - 1]) + " (" + std::to_string(n) + ")";
    if (n != 1) text += imaging::was_turned_upright(img) ? ", shown upright" : ", shown as stored";
    return text;
}

std::string image_info_text(const std::vector<InfoRow>& rows) {
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += rows[i].label;
        if (!rows[i].value.empty()) text += ": " + rows[i].value;
    }
    return text;
}

}  // namespace core
