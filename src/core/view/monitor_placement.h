// The main window and the monitors: which monitor a window is on, and where a stored placement
// goes when the monitors have changed since it was stored (a monitor unplugged, a laptop
// undocked), so that the window never opens out of reach. Coordinates are the virtual
// screen's: a monitor left of or above the primary one has negative ones.
#pragma once

#include <span>

#include "core/geometry.h"

namespace core {

// How much of a window's caption must lie on one monitor for the window to count as within
// reach: a strip this high along its top edge, of which at least this wide and high is on the
// monitor, enough to take hold of it with the mouse.
inline constexpr int PLACEMENT_CAPTION_HEIGHT = 32;
inline constexpr int PLACEMENT_MIN_VISIBLE_WIDTH = 64;
inline constexpr int PLACEMENT_MIN_VISIBLE_HEIGHT = 8;

// The index of the monitor (among `monitors`, their rectangles or work areas) that `window`
// is on: the one it overlaps most, else the nearest; -1 when there are none. Ties go to the
// first.
int monitor_of(const Rect& window, std::span<const Rect> monitors);

// `window` as it is when its caption is within reach on some work area; otherwise moved onto
// the nearest work area, inside it, made smaller where it is larger than that area. With no
// work areas it is returned as it is.
Rect bring_onto_monitors(const Rect& window, std::span<const Rect> work_areas);

}  // namespace core
