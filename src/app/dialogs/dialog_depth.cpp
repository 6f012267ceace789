// The colour depth dialog: enables and checks the targets as the rules say for the document,
// and hands the confirmed choice on.
#include "app/dialogs/dialog_depth.h"

#include <array>

#include "app/app.h"
#include "app/dialogs/modal_dialog.h"
#include "app/resources.h"

namespace dialogs::depth {
namespace {

// The radio buttons in DepthTarget order, which is also the order the checked one is looked
// for on OK.
constexpr std::array<int, core::DEPTH_TARGET_COUNT> TARGET_BUTTONS{
    IDC_DEPTH_BTN_RGBA, IDC_DEPTH_BTN_CMYK, IDC_DEPTH_BTN_RGB,     IDC_DEPTH_BTN_LA,
    IDC_DEPTH_BTN_PA,   IDC_DEPTH_BTN_L,    IDC_DEPTH_BTN_P_8,     IDC_DEPTH_BTN_P_4,
    IDC_DEPTH_BTN_P_1,  IDC_DEPTH_BTN_1,    IDC_DEPTH_BTN_P_CUSTOM};

int button_of(core::DepthTarget target) {
    return TARGET_BUTTONS[static_cast<size_t>(target)];
}

void init(HWND dialog, const core::DepthDialogStart& start) {
    for (size_t i = 0; i < TARGET_BUTTONS.size(); ++i) {
        HWND button = GetDlgItem(dialog, TARGET_BUTTONS[i]);
        EnableWindow(button, start.enabled[i]);
        // In the dark appearance the caption is a static child of the button; it greys with it.
        for (HWND child = GetWindow(button, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            EnableWindow(child, start.enabled[i]);
    }
    CheckDlgButton(dialog, button_of(start.checked), BST_CHECKED);
    // Focus on the checked target, as Tab into the group would put it.
    SetFocus(GetDlgItem(dialog, button_of(start.checked)));
}

std::optional<core::DepthTarget> checked_target(HWND dialog) {
    for (size_t i = 0; i < TARGET_BUTTONS.size(); ++i)
        if (IsDlgButtonChecked(dialog, TARGET_BUTTONS[i]) == BST_CHECKED)
            return static_cast<core::DepthTarget>(i);
    return std::nullopt;
}

void confirm(HWND dialog, const Callback& callback) {
    const bool dither = IsDlgButtonChecked(dialog, IDC_DEPTH_BTN_DITHER) == BST_CHECKED;
    const std::optional<core::DepthTarget> target = checked_target(dialog);
    if (!target) return;
    std::optional<int> colors;
    if (*target == core::DepthTarget::PCustom) {
        colors = core::custom_color_count(dialog_item_text(
            dialog, IDC_DEPTH_EDIT_CUSTOM, static_cast<int>(core::CUSTOM_COLORS_CHARS)));
        if (!colors) {
            // No count to convert to: the dialog stays open with the entry ready to retype.
            focus_item(dialog, IDC_DEPTH_EDIT_CUSTOM);
            return;
        }
    }
    callback(*target, dither, colors);
    EndDialog(dialog, IDOK);
}

}  // namespace

void show(App& main, const Callback& callback) {
    if (!main.doc.img) return;
    const core::DepthDialogStart start = core::depth_dialog_start(*main.doc.img);
    run_modal_dialog(main, IDD_DLG_DEPTH,
                     [&](HWND dialog, UINT msg, WPARAM wparam, LPARAM) -> std::optional<INT_PTR> {
                         if (msg == WM_INITDIALOG) {
                             init(dialog, start);
                             return FALSE;  // the focus is set
                         }
                         if (msg != WM_COMMAND || HIWORD(wparam) != BN_CLICKED) return std::nullopt;
                         if (LOWORD(wparam) == IDOK) {
                             confirm(dialog, callback);
                             return TRUE;
                         }
                         if (LOWORD(wparam) == IDCANCEL) {
                             EndDialog(dialog, IDCANCEL);
                             return TRUE;
                         }
                         return std::nullopt;
                     });
}

}  // namespace dialogs::depth
