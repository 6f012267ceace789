// The mouse wheel and the arrow keys over the picture: what a wheel message or an arrow key
// does, given the View > Mouse Wheel choice, the keys held, and whether the picture is larger
// than the view; and the accumulation of the fractional deltas that high-resolution wheels and
// touchpads send.
#pragma once

#include "core/view/canvas_state.h"

namespace core {

// View > Mouse Wheel, stored as the `mouse_wheel` setting (these numbers).
enum class WheelMode { scroll = 0, zoom = 1, next_image = 2 };
// A stored number out of range (a foreign or damaged entry) reads as `scroll`.
WheelMode wheel_mode_from_int(int value);

enum class WheelAction { scroll_vertical, scroll_horizontal, zoom, step_image };

// The horizontal wheel (WM_MOUSEHWHEEL) and Shift+wheel scroll sideways; Ctrl+wheel, which is
// also what a touchpad pinch sends, zooms; the plain wheel does what the mode says.
WheelAction wheel_action(WheelMode mode, bool horizontal_wheel, bool ctrl, bool shift);

// Whole notches out of wheel deltas. Deltas smaller than WHEEL_DELTA (120) add up until they
// make a notch; the rest waits for the next message. A turn the other way starts afresh, so
// a remainder never cancels the first notch of a new direction.
class WheelAccumulator {
  public:
    // The whole notches that `delta` completes: positive away from the user (up, or right on
    // the horizontal wheel), negative toward.
    int notches(int delta);
    void reset() { rest_ = 0; }
    int rest() const { return rest_; }

  private:
    int rest_ = 0;
};

enum class ArrowKey { left, right, up, down };

struct KeyAction {
    enum class Kind { none, scroll, frame, image };
    Kind kind = Kind::none;
    Axis axis = Axis::Horizontal;
    // -1 back (left, up, previous), +1 forward.
    int direction = 0;
    // A page rather than a line (Ctrl held).
    bool page = false;
    bool operator==(const KeyAction&) const = default;
};

// What an arrow key does. Left and Right step the frames of a multi-frame picture; otherwise
// an arrow scrolls a picture larger than the view along its axis (a line, or with Ctrl a
// page), and Left and Right step to the previous and next picture of the folder when the
// picture fits the view on both axes.
KeyAction arrow_key_action(ArrowKey key, bool ctrl, bool multi_frame, int scroll_max_x,
                           int scroll_max_y);

}  // namespace core
