// Export for the web.
#include "app/app.h"
#include "app/dialogs/dialog_web.h"

void App::action_export_for_web() {
    if (!doc.img) return;
    dialogs::web::show(*this);
}
