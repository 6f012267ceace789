// The colour depth dialog: the target mode or palette size, dithering, a custom colour count.
#pragma once

#include <functional>
#include <optional>

#include "core/adjust/color_depth.h"

class App;

namespace dialogs::depth {

// Receives the confirmed choice: the target, the dither flag and, for the custom palette
// only, the colour count (2..256).
using Callback =
    std::function<void(core::DepthTarget target, bool dither, std::optional<int> colors)>;

// Runs the dialog over `main` for its document (nothing without one) and calls `callback`
// once when the user confirms. The dialog itself never changes the document.
void show(App& main, const Callback& callback);

}  // namespace dialogs::depth
