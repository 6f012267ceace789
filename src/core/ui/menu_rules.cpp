// Enabling rules of the menus and toolbar.
#include "core/ui/menu_rules.h"

namespace core {

MenuStates menu_states(const Document& doc, bool job_running) {
    MenuStates s;
    s.document = doc.has_image();
    s.play = doc.can_play;
    s.frames = doc.has_frames;
    if (s.document) {
        const imaging::Mode m = doc.img->mode();
        using imaging::Mode;
        s.alpha = m == Mode::RGBA || m == Mode::LA || m == Mode::PA;
        s.palette = m == Mode::P || m == Mode::PA;
    }
    if (job_running && s.document) {
        s.job_running = true;
        s.play = s.frames = s.alpha = s.palette = false;
    }
    return s;
}

}  // namespace core
