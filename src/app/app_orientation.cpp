// App: the EXIF orientation of photos, applied when they are opened or not.
#include "app/app.h"
#include "app/resources.h"
#include "app/view/image.h"

void App::action_toggle_auto_rotate() {
    const bool on = core::toggle_state(state, core::STATE_AUTO_ROTATE);
    set_check(IDM_AUTO_ROTATE, on);
    AUTO_ROTATE = on;
    // The document shows the change at once when nothing of it can be lost by opening its
    // file again; an edited one keeps its pixels, and the setting holds for the next file.
    if (doc.img && !doc.filename.empty() && !doc.is_dirty() && doc.img->info_get("orientation"))
        load_file(doc.filename);
}
