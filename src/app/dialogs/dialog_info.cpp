// The image information dialog: the rows come from core::image_info_rows; here they fill the
// list view, follow the dialog's size and go to the clipboard.
#include "app/dialogs/dialog_info.h"

#include <windows.h>

#include <commctrl.h>

#include <cstring>

#include "app/app.h"
#include "app/dialogs/modal_dialog.h"
#include "app/platform/utils.h"
#include "app/resources.h"
#include "winapp/scoped.h"

#ifndef LVS_EX_AUTOSIZECOLUMNS
#define LVS_EX_AUTOSIZECOLUMNS 0x10000000
#endif

namespace dialogs::image_info {
namespace {

// The user's decimal separator for the file size; its digit grouping stays a comma.
std::string user_decimal_point() {
    wchar_t text[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, text, 8) <= 1) return ".";
    return to_utf8(text);
}

std::optional<core::FileFacts> file_facts(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt;
    core::FileFacts facts;
    facts.name = to_utf8(path.filename().wstring());
    facts.full_path = to_utf8(std::filesystem::path(path).make_preferred().wstring());
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return facts;
    facts.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    SYSTEMTIME utc{}, local{};
    if (FileTimeToSystemTime(&data.ftLastWriteTime, &utc) &&
        SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        facts.modified = core::LocalDateTime{local.wYear, local.wMonth,  local.wDay,
                                             local.wHour, local.wMinute, local.wSecond};
    return facts;
}

void fill_list(HWND list, const std::vector<core::InfoRow>& rows) {
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_AUTOSIZECOLUMNS);
    const int widths[] = {200, 400};
    for (int i = 0; i < 2; ++i) {
        wchar_t empty[] = L"";
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = empty;
        column.cx = widths[i];
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&column));
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        std::wstring label = to_wide(rows[i].label);
        std::wstring value = to_wide(rows[i].value);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = label.data();
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        item.iSubItem = 1;
        item.pszText = value.data();
        SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

// The list above a 37-pixel button row; the buttons keep their sizes.
void layout(HWND dialog) {
    RECT rc{};
    GetClientRect(dialog, &rc);
    const int w = rc.right, h = rc.bottom;
    SetWindowPos(GetDlgItem(dialog, IDC_LSV1), nullptr, 0, 0, w, h - 37, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(GetDlgItem(dialog, IDOK), nullptr, 5, h - 31, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(GetDlgItem(dialog, IDCANCEL), nullptr, w - 96, h - 31, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    InvalidateRect(dialog, nullptr, TRUE);
}

// Clipboard access that is closed again on every way out.
class OpenedClipboard {
  public:
    OpenedClipboard() : open_(OpenClipboard(nullptr) != FALSE) {}
    ~OpenedClipboard() {
        if (open_) CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    explicit operator bool() const { return open_; }

  private:
    bool open_;
};

}  // namespace

std::vector<core::InfoRow> document_rows(const App& main) {
    if (!main.doc.img) return {};
    return core::image_info_rows(*main.doc.img, file_facts(main.doc.filename),
                                 user_decimal_point());
}

bool copy_text_to_clipboard(const std::wstring& text) {
    OpenedClipboard clipboard;
    if (!clipboard) return false;
    EmptyClipboard();
    // Zero-filled and one character longer: the text ends with a NUL.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    winapp::ScopedGlobal memory(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes));
    if (!memory) return false;
    void* target = GlobalLock(memory.get());
    if (!target) return false;
    std::memcpy(target, text.data(), text.size() * sizeof(wchar_t));
    GlobalUnlock(memory.get());
    if (!SetClipboardData(CF_UNICODETEXT, memory.get())) return false;
    (void)memory.release();  // the clipboard owns it now
    return true;
}

void show(App& main) {
    if (!main.doc.img) return;
    const std::vector<core::InfoRow> rows = document_rows(main);
    run_modal_dialog(main, IDD_DLG_IMAGE_INFO,
                     [&](HWND dialog, UINT msg, WPARAM wparam, LPARAM) -> std::optional<INT_PTR> {
                         switch (msg) {
                             case WM_INITDIALOG:
                                 fill_list(GetDlgItem(dialog, IDC_LSV1), rows);
                                 layout(dialog);
                                 return std::nullopt;
                             case WM_SIZE:
                                 layout(dialog);
                                 return TRUE;
                             case WM_COMMAND:
                                 if (LOWORD(wparam) == IDOK) {
                                     copy_text_to_clipboard(to_wide(core::image_info_text(rows)));
                                     return TRUE;
                                 }
                                 if (LOWORD(wparam) == IDCANCEL) {
                                     EndDialog(dialog, 0);
                                     return TRUE;
                                 }
                                 return std::nullopt;
                             default:
                                 return std::nullopt;
                         }
                     });
}

}  // namespace dialogs::image_info
