// The colour balance dialog: one slider per colour channel, previewed live on a reduced copy
// of the document.
#pragma once

#include <functional>

#include "core/adjust/color_balance.h"

class App;

namespace dialogs::color_balance {

// Receives the confirmed slider positions of red, green and blue (0..200 each).
using Callback = std::function<void(const core::BalancePositions& positions)>;

// Runs the dialog over the main window's document (nothing without one) and calls `callback`
// once on OK, also when every slider stands in the middle.
void show(App& main, const Callback& callback);

}  // namespace dialogs::color_balance
