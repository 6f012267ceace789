// The persistent settings map: keys, value types and defaults. Storage and its encoding belong
// to the window framework's settings; this is the portable part both sides agree on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/geometry.h"

namespace core {

using StateList = std::vector<std::string>;
using StateMap = std::map<std::string, int, std::less<>>;
// A setting is a truth value, an integer, a list of texts or a map of integers. The type of
// the default decides how storage encodes a key.
using StateValue = std::variant<bool, int, StateList, StateMap>;
using State = std::map<std::string, StateValue, std::less<>>;

inline constexpr char STATE_WINDOW[] = "window";
inline constexpr char STATE_BG_COLOR[] = "bg_color";
inline constexpr char STATE_PLUGINS[] = "plugins";
inline constexpr char STATE_BGCOLOR_NEW[] = "bgcolor_new";
inline constexpr char STATE_USE_DARK[] = "use_dark";
inline constexpr char STATE_SHOW_TOOLBAR[] = "show_toolbar";
inline constexpr char STATE_RESIZE_WINDOW[] = "resize_window";
inline constexpr char STATE_ASK_SAVE[] = "ask_save";
// Large JPEG photos are first shown from a quick reduced decode. Off by default: a progressive
// file's reduced decode costs nearly as much as the full one, and both share the processor.
inline constexpr char STATE_QUICK_PREVIEW[] = "quick_preview";
// Pictures with a colour profile (and CMYK ones) are shown converted to the monitor's profile.
inline constexpr char STATE_COLOR_MANAGEMENT[] = "color_management";
// Pictures whose EXIF orientation says their stored pixels stand turned or mirrored are
// opened upright.
inline constexpr char STATE_AUTO_ROTATE[] = "auto_rotate";

// View > Mouse Wheel: what the plain wheel does over the picture (core::WheelMode: 0 scroll,
// 1 zoom, 2 next image).
inline constexpr char STATE_MOUSE_WHEEL[] = "mouse_wheel";

// View > Sort By: the order of a folder's pictures (core::SortKey's number) and whether it is
// reversed.
inline constexpr char STATE_SORT_BY[] = "sort_by";
inline constexpr char STATE_SORT_DESCENDING[] = "sort_descending";
// The slideshow dialog's choices: seconds per picture, shuffled, round again at the end.
inline constexpr char STATE_SLIDESHOW_INTERVAL[] = "slideshow_interval";
inline constexpr char STATE_SLIDESHOW_SHUFFLE[] = "slideshow_shuffle";
inline constexpr char STATE_SLIDESHOW_LOOP[] = "slideshow_loop";
// The folder last chosen for File > Copy To Folder and Move To Folder (one entry, or none).
inline constexpr char STATE_LAST_FOLDER[] = "last_folder";

// View > Filmstrip: the strip of the folder's thumbnails along the bottom of the window.
inline constexpr char STATE_SHOW_FILMSTRIP[] = "show_filmstrip";

// Value of the system's CW_USEDEFAULT: "let Windows choose" for a window coordinate. Named
// differently because windows.h defines CW_USEDEFAULT as a macro.
inline constexpr int WINDOW_COORD_DEFAULT = -2147483647 - 1;

// 0x444444: canvas background and the colour behind transparent pixels (COLORREF).
inline constexpr int BG_COLOR_DEFAULT = 4473924;
// 0xFFFFFF: fill colour of a new image (COLORREF).
inline constexpr int BGCOLOR_NEW_DEFAULT = 16777215;

// The main window's placement as stored under "window" (screen pixels).
struct WindowPlacement {
    int left = WINDOW_COORD_DEFAULT;
    int top = WINDOW_COORD_DEFAULT;
    int width = WINDOW_COORD_DEFAULT;
    int height = WINDOW_COORD_DEFAULT;
    // Shown maximised; the rectangle is then the one it is restored to.
    bool maximized = false;
    bool operator==(const WindowPlacement&) const = default;
};

// Every key with its default.
State default_state();

// Typed reads. A key that is missing or holds a value of another type (a damaged or foreign
// registry entry) reads as its default, so no setting can throw at the moment of use.
bool state_bool(const State& state, std::string_view key);
int state_int(const State& state, std::string_view key);
StateList state_list(const State& state, std::string_view key);
StateMap state_map(const State& state, std::string_view key);

// "window" as a placement; missing members keep CW_USEDEFAULT.
WindowPlacement window_placement(const State& state);
void set_window_placement(State& state, const WindowPlacement& placement);

// The placement stored at quit from the restored window's rectangle, as it is: a window on a
// monitor left of or above the primary one has negative coordinates. Whether it is still within
// reach at the next start is for the monitors of then to say (bring_onto_monitors).
WindowPlacement placement_from_window_rect(const Rect& window_rect, bool maximized = false);

// Flips a truth-value setting and returns the new value (the two option toggles of the View
// menu).
bool toggle_state(State& state, std::string_view key);

}  // namespace core
