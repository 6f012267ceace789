// The slideshow dialog: wires its edit, up-down control and check boxes to the slideshow's
// settings rules.
#include "app/dialogs/dialog_slideshow.h"

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "app/app.h"
#include "app/dialogs/modal_dialog.h"
#include "app/resources.h"

namespace dialogs::slideshow {

bool show(App& main, core::SlideshowSettings& settings) {
    core::SlideshowSettings chosen = settings;
    const INT_PTR result = run_modal_dialog(
        main, IDD_DLG_SLIDESHOW,
        [&](HWND dialog, UINT msg, WPARAM wparam, LPARAM) -> std::optional<INT_PTR> {
            switch (msg) {
                case WM_INITDIALOG:
                    SendDlgItemMessageW(dialog, IDC_SLIDESHOW_EDIT_INTERVAL, EM_LIMITTEXT, 2, 0);
                    SendDlgItemMessageW(dialog, IDC_SLIDESHOW_UPDOWN, UDM_SETRANGE32,
                                        core::SLIDESHOW_INTERVAL_MIN, core::SLIDESHOW_INTERVAL_MAX);
                    SendDlgItemMessageW(dialog, IDC_SLIDESHOW_UPDOWN, UDM_SETPOS32, 0,
                                        core::clamp_slideshow_interval(chosen.interval));
                    CheckDlgButton(dialog, IDC_SLIDESHOW_CHK_SHUFFLE,
                                   chosen.shuffle ? BST_CHECKED : BST_UNCHECKED);
                    CheckDlgButton(dialog, IDC_SLIDESHOW_CHK_LOOP,
                                   chosen.loop ? BST_CHECKED : BST_UNCHECKED);
                    return TRUE;
                case WM_COMMAND:
                    if (HIWORD(wparam) != BN_CLICKED) return std::nullopt;
                    if (LOWORD(wparam) == IDCANCEL) {
                        EndDialog(dialog, 0);
                        return TRUE;
                    }
                    if (LOWORD(wparam) != IDOK) return std::nullopt;
                    if (std::optional<int> seconds = core::parse_slideshow_interval(
                            dialog_item_text(dialog, IDC_SLIDESHOW_EDIT_INTERVAL, 8))) {
                        chosen.interval = *seconds;
                    } else {
                        show_input_error(main, dialog,
                                         L"Each picture is shown for 1 to 60 seconds.");
                        focus_item(dialog, IDC_SLIDESHOW_EDIT_INTERVAL);
                        return TRUE;
                    }
                    chosen.shuffle =
                        IsDlgButtonChecked(dialog, IDC_SLIDESHOW_CHK_SHUFFLE) == BST_CHECKED;
                    chosen.loop = IsDlgButtonChecked(dialog, IDC_SLIDESHOW_CHK_LOOP) == BST_CHECKED;
                    EndDialog(dialog, 1);
                    return TRUE;
                default:
                    return std::nullopt;
            }
        });
    if (result != 1) return false;
    settings = chosen;
    return true;
}

}  // namespace dialogs::slideshow
