// App: the Edit menu and the one-click Image and Filter commands: clipboard, crop, select
// all, rotation and flips, mode conversions, alpha, invert, auto contrast, fixed filters.
#include "app/app.h"

void App::action_copy() {}
void App::action_paste() {}
void App::action_crop() {}
void App::action_select_all() {}
void App::action_rotate_right() {}
void App::action_flip_vertical() {}
void App::action_flip_horizontal() {}
void App::action_convert_rgb() {}
void App::action_convert_grayscale() {}
void App::action_extract_alpha() {}
void App::action_remove_alpha() {}
void App::action_invert() {}
void App::action_auto_contrast() {}
void App::action_filter(int) {}
void App::action_filter_equalize() {}
