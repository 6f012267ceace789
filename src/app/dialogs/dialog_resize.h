// The resize dialog: the new size in pixels or percent, with or without the aspect ratio, the
// resampling method and an optional sharpening pass.
#pragma once

#include <functional>

#include "core/geometry.h"

class App;

namespace dialogs::resize {

// Receives the confirmed new size in pixels (within the pixel budget), the index of the
// method in core::RESAMPLE_FILTERS and the sharpen flag.
using Callback = std::function<void(core::Size size, int method, bool sharpen)>;

// Runs the dialog over `main` for its document (nothing without one) and calls `callback`
// once when the user confirms.
void show(App& main, const Callback& callback);

}  // namespace dialogs::resize
