// The rename dialog: wires its edit to the renaming rules and looks for a clash in the folder.
#include "app/dialogs/dialog_rename.h"

#include <string>

#include "app/app.h"
#include "app/dialogs/modal_dialog.h"
#include "app/resources.h"
#include "core/ui/rename_rules.h"

namespace dialogs::rename {
namespace {

// Longer than any file name, so that a name too long is refused with its reason rather than
// cut.
constexpr int NAME_CHARS = 400;

}  // namespace

std::optional<std::filesystem::path> show(App& main, const std::filesystem::path& file) {
    const std::wstring old_name = file.filename().wstring();
    std::optional<std::filesystem::path> chosen;
    run_modal_dialog(
        main, IDD_DLG_RENAME,
        [&](HWND dialog, UINT msg, WPARAM wparam, LPARAM) -> std::optional<INT_PTR> {
            switch (msg) {
                case WM_INITDIALOG: {
                    SetDlgItemTextW(dialog, IDC_RENAME_STATIC_FOLDER,
                                    (L"In " + file.parent_path().wstring()).c_str());
                    SendDlgItemMessageW(dialog, IDC_RENAME_EDIT_NAME, EM_LIMITTEXT, NAME_CHARS, 0);
                    SetDlgItemTextW(dialog, IDC_RENAME_EDIT_NAME, old_name.c_str());
                    HWND edit = GetDlgItem(dialog, IDC_RENAME_EDIT_NAME);
                    SetFocus(edit);
                    // As Explorer does: the name selected, the extension left out.
                    SendMessageW(edit, EM_SETSEL, 0,
                                 static_cast<LPARAM>(core::stem_length(old_name)));
                    return FALSE;  // the focus is set
                }
                case WM_COMMAND: {
                    if (HIWORD(wparam) != BN_CLICKED) return std::nullopt;
                    if (LOWORD(wparam) == IDCANCEL) {
                        EndDialog(dialog, 0);
                        return TRUE;
                    }
                    if (LOWORD(wparam) != IDOK) return std::nullopt;
                    const auto target = core::rename_target(
                        old_name, dialog_item_text(dialog, IDC_RENAME_EDIT_NAME, NAME_CHARS));
                    if (const auto* refusal = std::get_if<core::RenameRefusal>(&target)) {
                        show_input_error(main, dialog, refusal->reason, L"Invalid Name");
                        focus_item(dialog, IDC_RENAME_EDIT_NAME);
                        return TRUE;
                    }
                    const std::wstring& name = std::get<std::wstring>(target);
                    const std::filesystem::path path = file.parent_path() / name;
                    std::error_code ec;
                    // A change of letter case only finds the file itself.
                    if (std::filesystem::exists(path, ec) &&
                        !core::differs_in_case_only(old_name, name)) {
                        show_input_error(
                            main, dialog,
                            L"A file named \"" + name + L"\" is in this folder already.",
                            L"Invalid Name");
                        focus_item(dialog, IDC_RENAME_EDIT_NAME);
                        return TRUE;
                    }
                    chosen = path;
                    EndDialog(dialog, 1);
                    return TRUE;
                }
                default:
                    return std::nullopt;
            }
        });
    return chosen;
}

}  // namespace dialogs::rename
