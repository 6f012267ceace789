// Constants shared across the program.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "imaging/mode.h"

namespace core {

// Window title, settings key and message-box caption.
inline constexpr char APP_NAME[] = "Velumo";
// Shown in the About box.
inline constexpr char APP_VERSION[] = "1.0";

// Identifier of the animation timer on the main window. Fixed rather than allocated, so that
// stopping playback can name it.
inline constexpr int ANIMATION_TIMER_ID = 1000;

// Event of the main window, emitted without arguments when the document is replaced or closed
// (not on edits). Nothing inside the program listens; plug-ins may.
inline constexpr int EVENT_IMAGE_CHANGED = 1;

// Bits per pixel of the eight modes a document may have. A mode missing here never becomes a
// document: loading converts it first.
struct ModeBpp {
    imaging::Mode mode;
    int bpp;
};
inline constexpr std::array<ModeBpp, 8> MODE_TO_BPP{{
    {imaging::Mode::One, 1},
    {imaging::Mode::P, 8},
    {imaging::Mode::L, 8},
    {imaging::Mode::PA, 16},
    {imaging::Mode::LA, 16},
    {imaging::Mode::RGB, 24},
    {imaging::Mode::RGBA, 32},
    {imaging::Mode::CMYK, 32},
}};

// The MODE_TO_BPP value of a mode, or nullopt for a mode that is not a document mode.
constexpr std::optional<int> mode_to_bpp(imaging::Mode mode) {
    for (const ModeBpp& m : MODE_TO_BPP)
        if (m.mode == mode) return m.bpp;
    return std::nullopt;
}

constexpr bool is_document_mode(imaging::Mode mode) {
    return mode_to_bpp(mode).has_value();
}

// Formats whose multi-frame files play as animations; other multi-frame files (TIFF pages)
// are only stepped through.
inline constexpr std::array<std::string_view, 6> FORMATS_ANIMATION{"AVIF", "FLI", "GIF",
                                                                   "JXL",  "PNG", "WEBP"};

constexpr bool is_animation_format(std::string_view format) {
    for (std::string_view f : FORMATS_ANIMATION)
        if (f == format) return true;
    return false;
}

// Widths of the status-bar parts while a document is open, laid out from the right edge. The
// first width is a place holder: part 0 (messages) takes whatever the others leave.
inline constexpr std::array<int, 7> STATUSBAR_PARTS{0, 130, 130, 60, 45, 70, 60};
inline constexpr int STATUSBAR_PART_SELECTION = 1;  // "{x}, {y}  {w} x {h}" in image pixels
inline constexpr int STATUSBAR_PART_INFOS = 2;      // " {width} x {height} x {bpp} BPP"
inline constexpr int STATUSBAR_PART_FORMAT = 3;     // source format name
inline constexpr int STATUSBAR_PART_MODE = 4;       // mode name
inline constexpr int STATUSBAR_PART_FRAMES = 5;     // "{n} / {count}", "- / {count}" playing
inline constexpr int STATUSBAR_PART_ZOOM = 6;       // "{percent} %"

// Positions of the top-level menus in the menu bar; plug-ins add their items by position.
inline constexpr int MENU_FILE = 0;
inline constexpr int MENU_EDIT = 1;
inline constexpr int MENU_IMAGE = 2;
inline constexpr int MENU_FILTER = 3;
inline constexpr int MENU_VIEW = 4;
inline constexpr int MENU_HELP = 5;

}  // namespace core
