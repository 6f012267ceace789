// App: the photo effects of the Image menu. Each keeps the picture's size, so zoom and scroll
// stay; the mode may change ('P', 'L', 'CMYK', ... come out as 'RGB' or 'RGBA').
#include "app/app.h"
#include "core/adjust/photo_effects.h"

void App::action_effect_lomograph() {
    run_edit([=](const imaging::Image& img) { return core::effect_lomograph(img); });
}

void App::action_effect_sepia() {
    run_edit([=](const imaging::Image& img) { return core::effect_sepia(img); });
}

void App::action_effect_pointilize() {
    run_edit([=](const imaging::Image& img) { return core::effect_pointillism(img); });
}

void App::action_effect_polaroid() {
    run_edit([=](const imaging::Image& img) { return core::effect_polaroid(img); });
}

void App::action_effect_vignette() {
    run_edit([=](const imaging::Image& img) { return core::effect_vignette(img); });
}
