// The plug-in manager dialog: fills the list view from the folder and turns check box changes
// into edits of the enabled list.
#include "app/dialogs/dialog_plugin_manager.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/dialogs/modal_dialog.h"
#include "app/platform/utils.h"
#include "app/plugin_host.h"
#include "app/resources.h"
#include "core/ui/plugin_list.h"

namespace dialogs::plugin_manager {
namespace {

// The description of a plug-in: its info.txt, whole, read as text files are.
std::wstring description(const std::filesystem::path& entry) {
    std::ifstream in(entry / "info.txt", std::ios::binary);
    if (!in) return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (std::optional<std::string> text = system_text_to_utf8(bytes)) {
        // A list view row shows one line.
        std::string line;
        for (char c : *text)
            line += c == '\n' ? ' ' : c;
        return to_wide(line);
    }
    return {};
}

void add_column(HWND list, int index, const wchar_t* title, int width) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(title);
    column.cx = width;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&column));
}

void fill(HWND list, const std::filesystem::path& folder, const std::vector<std::string>& names,
          const core::StateList& enabled) {
    for (size_t i = 0; i < names.size(); ++i) {
        std::wstring name = to_wide(names[i]);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = name.data();
        const int row = static_cast<int>(
            SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        std::wstring text = description(folder / std::filesystem::u8path(names[i]));
        item.iItem = row;
        item.iSubItem = 1;
        item.pszText = text.data();
        SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
        if (std::find(enabled.begin(), enabled.end(), names[i]) != enabled.end())
            ListView_SetItemState(list, row, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
    }
}

}  // namespace

void show(App& main, const std::filesystem::path& folder) {
    // The rows' names are kept here rather than read back from the list, so that a long name
    // is edited whole.
    const std::vector<std::string> names = plugin_folder_entries(folder);
    run_modal_dialog(
        main, IDD_DLG_PLUGIN_MANAGER,
        [&](HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) -> std::optional<INT_PTR> {
            HWND list = GetDlgItem(dialog, IDC_LSV1);
            switch (msg) {
                case WM_INITDIALOG: {
                    ListView_SetExtendedListViewStyle(
                        list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_AUTOSIZECOLUMNS);
                    add_column(list, 0, L"Name", 120);
                    add_column(list, 1, L"Description", 500);
                    fill(list, folder, names, core::state_list(main.state, core::STATE_PLUGINS));
                    RECT rc;
                    GetClientRect(dialog, &rc);
                    MoveWindow(list, 0, 0, rc.right, rc.bottom, TRUE);
                    return std::nullopt;
                }
                case WM_NOTIFY: {
                    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
                    if (header->idFrom != IDC_LSV1 || header->code != LVN_ITEMCHANGED)
                        return std::nullopt;
                    const auto* change = reinterpret_cast<const NMLISTVIEW*>(lparam);
                    if (change->iItem < 0 || static_cast<size_t>(change->iItem) >= names.size())
                        return std::nullopt;
                    if (std::optional<bool> on =
                            core::check_box_change(change->uOldState, change->uNewState)) {
                        core::StateList enabled = core::state_list(main.state, core::STATE_PLUGINS);
                        core::set_plugin_enabled(enabled, names[static_cast<size_t>(change->iItem)],
                                                 *on);
                        main.state[core::STATE_PLUGINS] = std::move(enabled);
                    }
                    return std::nullopt;
                }
                case WM_SIZE:
                    MoveWindow(list, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
                    return std::nullopt;
                case WM_CLOSE:
                    EndDialog(dialog, IDCANCEL);
                    return TRUE;
                case WM_COMMAND:
                    // Esc and Enter close the dialog too: every change is already made.
                    if (LOWORD(wparam) == IDCANCEL || LOWORD(wparam) == IDOK) {
                        EndDialog(dialog, LOWORD(wparam));
                        return TRUE;
                    }
                    return std::nullopt;
                default:
                    return std::nullopt;
            }
        });
}

}  // namespace dialogs::plugin_manager
