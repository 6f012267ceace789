// App: the photo effects of the Image menu. Each keeps the picture's size, so zoom and scroll
// stay; the mode may change ('P', 'L', 'CMYK', ... come out as 'RGB' or 'RGBA').
#include "app/app.h"
#include "core/adjust/photo_effects.h"

void App::action_effect_lomograph() {
    run_edit([&] { return core::effect_lomograph(*doc.img); });
}

void App::action_effect_sepia() {
    run_edit([&] { return core::effect_sepia(*doc.img); });
}

void App::action_effect_pointilize() {
    run_edit([&] { return core::effect_pointillism(*doc.img); });
}

void App::action_effect_polaroid() {
    run_edit([&] { return core::effect_polaroid(*doc.img); });
}

void App::action_effect_vignette() {
    run_edit([&] { return core::effect_vignette(*doc.img); });
}
