// The slideshow dialog: seconds per picture, Shuffle and Loop, asked before a slideshow starts.
#pragma once

#include "core/browse/slideshow.h"

class App;

namespace dialogs::slideshow {

// Runs the dialog over `main`, starting from `settings`; on OK `settings` holds the choices
// and true is returned. An interval outside 1 to 60 seconds is refused with the reason and the
// dialog stays open.
bool show(App& main, core::SlideshowSettings& settings);

}  // namespace dialogs::slideshow
