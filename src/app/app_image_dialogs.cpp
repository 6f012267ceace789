// App: the commands that open the Image menu's dialogs (new image, resize, colour depth,
// palette editor) and the palette file commands.
#include "app/app.h"

void App::action_new() {}
void App::action_resize() {}
void App::action_change_depth() {}
void App::action_edit_palette() {}
void App::action_export_palette() {}
void App::action_import_palette() {}
