// App: the colour-managed display switched on and off.
#include "app/app.h"
#include "app/resources.h"
#include "app/view/canvas.h"

void App::action_toggle_color_management() {
    const bool on = core::toggle_state(state, core::STATE_COLOR_MANAGEMENT);
    set_check(IDM_COLOR_MANAGEMENT, on);
    COLOR_MANAGEMENT = on;
    // Only a picture with a profile looks different; zoom and scroll position stay.
    if (doc.img && doc.img->info_get("icc_profile"))
        canvas->update_hbitmap(image_to_hbitmap(*doc.img));
}
