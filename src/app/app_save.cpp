// App: the Save command. The dialog writes the file; the document then names it, with a fresh
// history. A failed write is told in a message box and changes nothing.
#include <cstdio>
#include <exception>

#include "app/app.h"
#include "app/dialogs/dialog_save.h"
#include "app/platform/utils.h"
#include "core/background_job.h"
#include "core/constants.h"
#include "core/document/save_document.h"
#include "core/ui/status_texts.h"

bool App::save_as() {
    if (!doc.img) return false;
    if (doc.can_play) {
        // Single-frame formats get the first frame, and animations its display time.
        if (doc.is_playing) animation_stop();
        animation_goto(0);
    }
    std::optional<dialogs::save::Saved> saved;
    try {
        saved = dialogs::save::show(*this);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velumo: save failed: %s\n", e.what());
        show_message_box(L"The file was not saved.\n\n" + to_wide(e.what()),
                         to_wide(core::APP_NAME), MB_ICONERROR | MB_OK);
        return false;
    }
    if (!saved) return false;
    doc.saved(saved->path);
    core::take_saved_format(*doc.img, saved->format);
    update_window_title();
    update_menus();
    set_status_text(core::STATUSBAR_PART_FORMAT, to_wide(doc.img->format()));
    return true;
}

void App::action_save() {
    // A large picture of one frame is written on the worker; frames stepped through in place,
    // and the save before closing or opening another file, are written at once.
    const imaging::ImagePtr img = doc.img;
    if (!img || !core::edit_in_background(img->width(), img->height()) || img->frame_count() > 1 ||
        img->frame_source() || img->info_get("sizes")) {
        save_as();
        return;
    }
    std::optional<dialogs::save::Chosen> chosen;
    try {
        chosen = dialogs::save::choose(*this);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velumo: save failed: %s\n", e.what());
        show_message_box(L"The file was not saved.\n\n" + to_wide(e.what()),
                         to_wide(core::APP_NAME), MB_ICONERROR | MB_OK);
        return;
    }
    if (!chosen) return;
    // The encoder's own copy: the window may show the document again meanwhile.
    auto picture = std::make_shared<imaging::Image>(img->copy());
    picture->set_format(img->format());
    const std::wstring text = L"Saving " + chosen->path.filename().wstring() + L"\u2026";
    start_job(text, [this, picture, chosen = *chosen, origin = doc.origin] {
        std::exception_ptr error;
        try {
            core::save_document(*picture, chosen.path, chosen.choices, {}, origin);
        } catch (...) {
            error = std::current_exception();
        }
        return std::function<void()>([this, error, chosen] {
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "velumo: save failed: %s\n", e.what());
                    show_message_box(L"The file was not saved.\n\n" + to_wide(e.what()),
                                     to_wide(core::APP_NAME), MB_ICONERROR | MB_OK);
                }
                return;
            }
            doc.saved(chosen.path);
            core::take_saved_format(*doc.img, chosen.choices.format);
            update_window_title();
            update_menus();
            set_status_text(core::STATUSBAR_PART_FORMAT, to_wide(doc.img->format()));
        });
    });
}
