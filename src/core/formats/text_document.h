// Plain text as a picture: what a text file and pasted text become. Drawing is portable; which
// code page the bytes are in and which font draws them are the host's to say (the viewer asks
// Windows, velumo-convert looks for a font file).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/image.h"
#include "imaging/ops/text.h"

namespace core {

// The pixel size text is drawn at, and the blank border around it.
constexpr int TEXT_FONT_SIZE = 14;
constexpr int TEXT_MARGIN = 10;

// `text` (UTF-8; lines end with "\n", a tab counts as three blanks) drawn in black on white
// with `font`, TEXT_MARGIN pixels from each edge: an 'L' image just large enough.
imaging::Image render_text(std::string_view text, const imaging::Font& font);

// Bytes in a host's legacy code page as UTF-8 (line ends as they are); nullopt when they are
// not text in it.
using CodePageDecode = std::function<std::optional<std::string>(std::string_view bytes)>;

// Text file bytes as UTF-8 with "\n" line ends, as Notepad reads them: UTF-16 little- or
// big-endian when the bytes start with its byte-order mark (an unpaired surrogate or an odd
// last byte becomes U+FFFD); UTF-8 when the bytes are valid UTF-8, with or without its mark
// (dropped); else `code_page`, the host's own. Nullopt only when `code_page` refuses them.
std::optional<std::string> text_file_to_utf8(std::string_view bytes,
                                             const CodePageDecode& code_page);

// Windows-1252, the code page of Western Windows systems, in which every byte is a character.
std::string windows_1252_to_utf8(std::string_view bytes);

// text_file_to_utf8 for hosts without a system code page: Windows-1252 as the last resort.
std::string text_file_to_utf8(std::string_view bytes);

// Where systems keep a monospaced TrueType font, most likely first: Consolas and Courier New
// in the Windows fonts folder, DejaVu Sans Mono elsewhere.
std::vector<std::filesystem::path> monospaced_font_files();

}  // namespace core
