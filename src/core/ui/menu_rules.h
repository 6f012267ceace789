// Which menu items and toolbar buttons the document enables. The window code maps each group
// to its command identifiers; items not covered here (undo, redo, crop) follow their own
// events.
#pragma once

#include "core/document/document.h"

namespace core {

struct MenuStates {
    // File, edit, image, filter and view commands that need a document; toolbar Save, Print,
    // Copy, Image Infos, Zoom in and Zoom out.
    bool document = false;
    // Play / stop.
    bool play = false;
    // The four frame steps; toolbar Previous and Next Frame.
    bool frames = false;
    // Extract alpha, Remove alpha: a document with an alpha channel ('RGBA', 'LA', 'PA').
    bool alpha = false;
    // Edit, export and import palette: a palette document ('P', 'PA').
    bool palette = false;
    // A job works on the document on a worker: the commands that would change it, open
    // another or write its file wait for it (off), and so do playback and the frame steps,
    // which turn the picture the job reads. What only looks at the document stays on.
    bool job_running = false;
    bool operator==(const MenuStates&) const = default;
};

MenuStates menu_states(const Document& doc, bool job_running = false);

}  // namespace core
