// App: the photo effects of the Image menu.
#include "app/app.h"

void App::action_effect_lomograph() {}
void App::action_effect_sepia() {}
void App::action_effect_pointilize() {}
void App::action_effect_polaroid() {}
void App::action_effect_vignette() {}
