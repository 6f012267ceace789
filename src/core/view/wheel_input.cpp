// The wheel and the arrow keys over the picture.
#include "core/view/wheel_input.h"

namespace core {

namespace {
constexpr int WHEEL_NOTCH = 120;
}

WheelMode wheel_mode_from_int(int value) {
    switch (value) {
        case static_cast<int>(WheelMode::zoom):
            return WheelMode::zoom;
        case static_cast<int>(WheelMode::next_image):
            return WheelMode::next_image;
        default:
            return WheelMode::scroll;
    }
}

WheelAction wheel_action(WheelMode mode, bool horizontal_wheel, bool ctrl, bool shift) {
    if (horizontal_wheel) return WheelAction::scroll_horizontal;
    if (ctrl) return WheelAction::zoom;
    if (shift) return WheelAction::scroll_horizontal;
    switch (mode) {
        case WheelMode::zoom:
            return WheelAction::zoom;
        case WheelMode::next_image:
            return WheelAction::step_image;
        case WheelMode::scroll:
            break;
    }
    return WheelAction::scroll_vertical;
}

int WheelAccumulator::notches(int delta) {
    if ((delta > 0 && rest_ < 0) || (delta < 0 && rest_ > 0)) rest_ = 0;
    // In 64 bits: a delta is a 16-bit value, but a sender may pile up many.
    const long long sum = static_cast<long long>(rest_) + delta;
    const long long whole = sum / WHEEL_NOTCH;
    rest_ = static_cast<int>(sum - whole * WHEEL_NOTCH);
    return static_cast<int>(whole);
}

KeyAction arrow_key_action(ArrowKey key, bool ctrl, bool multi_frame, int scroll_max_x,
                           int scroll_max_y) {
    const bool sideways = key == ArrowKey::left || key == ArrowKey::right;
    const int direction = (key == ArrowKey::left || key == ArrowKey::up) ? -1 : 1;
    if (sideways && multi_frame && !ctrl)
        return {KeyAction::Kind::frame, Axis::Horizontal, direction};
    const int travel = sideways ? scroll_max_x : scroll_max_y;
    if (travel > 0)
        return {KeyAction::Kind::scroll, sideways ? Axis::Horizontal : Axis::Vertical, direction,
                ctrl};
    if (sideways && !ctrl && !multi_frame && scroll_max_x <= 0 && scroll_max_y <= 0)
        return {KeyAction::Kind::image, Axis::Horizontal, direction};
    return {};
}

}  // namespace core
