// App: image information, page set-up and printing.
#include "app/app.h"
#include "app/dialogs/dialog_info.h"
#include "app/print/printing.h"
#include "app/view/canvas.h"

void App::action_image_infos() {
    dialogs::image_info::show(*this);
}

void App::action_page_setup() {
    // Kept for the rest of the run only.
    show_page_setup_dialog(pt_print_paper_size, rc_print_margins, &print_printer);
}

void App::action_print() {
    if (!doc.img || !canvas->static_->h_bitmap()) return;
    // Paper and orientation as set up, unless changed here: the layout follows the page
    // set-up, and a landscape layout on an upright sheet would be cut off.
    winapp::PrintDialogResult chosen = show_print_dialog(&print_printer);
    if (!chosen.ok || !chosen.dc) return;
    // The print dialog has no owner, so the main window stayed usable while it was open: the
    // picture may have been closed meanwhile. Whatever is shown at OK is what prints.
    if (!doc.img || !canvas->static_->h_bitmap()) {
        set_status_text(0, L"Nothing to print: the picture was closed");
        return;
    }
    const std::wstring job = doc.filename.empty() ? L"Untitled" : doc.filename.filename().wstring();
    // The display bitmap: transparency prints over the window colour, as it is seen.
    print_page(chosen.dc.get(), job, canvas->static_->h_bitmap(),
               {doc.img->width(), doc.img->height()},
               page_setup_from(pt_print_paper_size, rc_print_margins));
}
