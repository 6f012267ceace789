// A file made into a document image.
#include "core/document/open_document.h"

#include <string>

#include "core/formats/cur.h"
#include "core/formats/load_rules.h"
#include "core/formats/text_document.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/error.h"
#include "imaging/file_io.h"
#include "imaging/metadata/orientation.h"
#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"

namespace core {

namespace {

// Load-time conversions are part of reading the file, not edits: the result keeps the name of
// the format it came from, so the status bar and format-specific behaviour still know it.
void replace_keeping_format(imaging::Image& img, imaging::Image converted) {
    converted.set_format(img.format());
    img = std::move(converted);
}

std::string file_name(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

imaging::Image read_text_file(const std::filesystem::path& path, const TextReading& reading) {
    const imaging::Bytes bytes = imaging::read_file(path);
    std::optional<std::string> text =
        reading.decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!text)
        throw imaging::Error("not a text file in the system's code page: " + file_name(path));
    return render_text(*text, reading.font());
}

}  // namespace

DocumentReader document_reader_for(const std::filesystem::path& path) {
    const std::string ext = file_extension(path);
    if (ext == ".txt") return DocumentReader::Text;
    if (ext == ".wal") return DocumentReader::Wal;
    if (ext == ".raw") return DocumentReader::Raw;
    return DocumentReader::Detect;
}

bool can_open_ahead(const std::filesystem::path& path) {
    return !is_shortcut(path) && document_reader_for(path) != DocumentReader::Raw;
}

imaging::Image read_document_file(const std::filesystem::path& path, const TextReading& text) {
    switch (document_reader_for(path)) {
        case DocumentReader::Text:
            return read_text_file(path, text);
        case DocumentReader::Wal: {
            const std::string wal[] = {"WAL"};
            return imaging::open_file(path, wal);
        }
        case DocumentReader::Raw:
        case DocumentReader::Detect:
            break;
    }
    return imaging::open_file(path);
}

void prepare_document_image(imaging::Image& img, const std::filesystem::path& path,
                            bool auto_rotate) {
    if (std::optional<imaging::Mode> mode = document_mode_for(img.mode()))
        replace_keeping_format(img, imaging::convert(img, *mode));
    if (is_opaque_bmp_rgba(img))
        replace_keeping_format(img, imaging::convert(img, imaging::Mode::RGB));
    // Colour cursors are read as 'RGBA' with their mask as alpha already.
    if (file_extension(path) == ".cur" && img.mode() == imaging::Mode::One) {
        std::optional<imaging::Image> mask = cur::and_bitmap_from_info(img);
        imaging::Image grey = imaging::convert(img, imaging::Mode::L);
        replace_keeping_format(
            img, mask ? imaging::put_alpha(grey, imaging::convert(*mask, imaging::Mode::L))
                      : imaging::convert(grey, imaging::Mode::LA));
    }
    if (auto_rotate) imaging::turn_upright(img);
}

bool opened_with(const imaging::Image& img, bool auto_rotate) {
    if (imaging::was_turned_upright(img)) return auto_rotate;
    return imaging::pending_orientation(img) == 1 || !auto_rotate;
}

imaging::Image open_document(const std::filesystem::path& path, const OpenOptions& options) {
    imaging::Image img = read_document_file(path, options.text);
    prepare_document_image(img, path, options.auto_rotate);
    if (options.transparent_background)
        substitute_transparent_entry(img, *options.transparent_background);
    return img;
}

}  // namespace core
