// A file made into a document image: the reader its name calls for, then the conversions that
// every picture gets before it can be the document (load_rules.h) and the cursor's mask as
// alpha. The viewer, its read-ahead of the command-line file and velumo-convert all open files
// here, so all three see the same picture and the same errors.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/image.h"
#include "imaging/ops/text.h"

namespace core {

// What reading a text file needs from the host.
struct TextReading {
    // The file's bytes as UTF-8 with "\n" line ends; nullopt when they are not text in the
    // host's code page.
    std::function<std::optional<std::string>(std::string_view bytes)> decode;
    // The monospaced font text is drawn in (at TEXT_FONT_SIZE); asked for only when a text
    // file is opened. Throws imaging::Error when there is none.
    std::function<const imaging::Font&()> font;
};

struct OpenOptions {
    TextReading text;
    // The colour a 'P' image's transparent palette entry takes (substitute_transparent_entry);
    // without it the palette stays as the file has it.
    std::optional<imaging::Rgb> transparent_background;
    // A picture whose file says its stored pixels stand turned or mirrored (EXIF orientation
    // 2 to 8) becomes the upright picture; off, the document is the stored pixels.
    bool auto_rotate = true;
};

// The readers chosen by the file's name rather than by its content.
enum class DocumentReader {
    Detect,  // the image library by content, the program's own QIM and CUR readers included
    Text,    // ".txt": the text rendered as an 'L' image
    Wal,     // ".wal": WAL textures carry no signature that detection could find
    Raw,     // ".raw": pixel data without a header of its own; the host asks the user for its
             // layout (raw_import.h). Read without one, the file goes to detection.
};
DocumentReader document_reader_for(const std::filesystem::path& path);

// Whether the file can be opened with nothing from the window layer, on any thread: false for
// a shortcut, which is followed first, and for ".raw", whose layout the user gives.
bool can_open_ahead(const std::filesystem::path& path);

// The file as the chosen reader gives it, before any conversion. Throws imaging::Error with a
// text fit for the status bar when it cannot be read.
imaging::Image read_document_file(const std::filesystem::path& path, const TextReading& text);

// Makes an image (or the current frame of one) read from `path` fit to be the document: modes
// outside MODE_TO_BPP converted ('F' and 'I' to 'L', the others to 'RGB'), an opaque 32-bit
// BMP made 'RGB', and for monochrome ".cur" files the picture made grey with
// the cursor's AND mask as alpha ('LA'). A converted image keeps its format name but no
// frames. With `auto_rotate` the picture is then turned upright as its orientation says
// (imaging::turn_upright), the value read staying in `orientation`. Throws imaging::Error.
void prepare_document_image(imaging::Image& img, const std::filesystem::path& path,
                            bool auto_rotate);

// Whether a picture opened ahead (by a worker, for browsing) stands as one opened now with
// `auto_rotate` would: always for a picture without an orientation to apply.
bool opened_with(const imaging::Image& img, bool auto_rotate);

// read_document_file, prepare_document_image, then the transparent palette entry when
// `options` names a background. Throws imaging::Error on every failure.
imaging::Image open_document(const std::filesystem::path& path, const OpenOptions& options);

}  // namespace core
