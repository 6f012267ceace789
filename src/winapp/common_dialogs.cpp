// The main window's common dialogs (open, save, font, colour, page setup, print, find and
// replace) and message boxes, darkened while they open when the window is dark.
#include <windows.h>

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <cstring>

#include "winapp/dialog.h"
#include "winapp/mainwin.h"
#include "winapp/themes.h"

namespace winapp {

namespace {

// One box at a time: the hook lives only while MessageBoxW or ShellAboutW runs.
thread_local HHOOK g_box_hook = nullptr;

bool is_dialog_init(const CWPRETSTRUCT* msg) {
    if (msg->message != WM_INITDIALOG) return false;
    wchar_t cls[10] = {};
    GetClassNameW(msg->hwnd, cls, 10);
    return std::wcscmp(cls, L"#32770") == 0;
}

LRESULT CALLBACK message_box_hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code >= 0) {
        auto* msg = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
        if (is_dialog_init(msg)) {
            dwm_use_dark_mode(msg->hwnd, true);
            SetWindowSubclass(msg->hwnd, DarkMsgBoxSubclassProc, 0, 0);
            for (HWND b = FindWindowExW(msg->hwnd, nullptr, L"Button", nullptr); b;
                 b = FindWindowExW(msg->hwnd, b, L"Button", nullptr))
                SetWindowTheme(b, L"DarkMode_Explorer", nullptr);
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK about_box_hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code >= 0) {
        auto* msg = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
        if (is_dialog_init(msg)) {
            dwm_use_dark_mode(msg->hwnd, true);
            SetWindowSubclass(msg->hwnd, DarkDialogSubclassProc, 0, 0);
            // The About box's item 13095 is a light picture strip that cannot be darkened.
            if (HWND strip = GetDlgItem(msg->hwnd, 13095)) ShowWindow(strip, SW_HIDE);
            if (HWND ok = GetDlgItem(msg->hwnd, IDOK))
                SetWindowTheme(ok, L"DarkMode_Explorer", nullptr);
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

class BoxHook {
  public:
    BoxHook(bool active, HOOKPROC proc) {
        if (active)
            g_box_hook = SetWindowsHookExW(WH_CALLWNDPROCRET, proc, nullptr, GetCurrentThreadId());
    }
    ~BoxHook() {
        if (g_box_hook) UnhookWindowsHookEx(g_box_hook);
        g_box_hook = nullptr;
    }
    BoxHook(const BoxHook&) = delete;
    BoxHook& operator=(const BoxHook&) = delete;
};

// The longest path Windows has, terminator included: the dialogs' buffer takes any name.
constexpr size_t FILE_DIALOG_CAPACITY = 32768;

// The file dialogs' name buffer, holding `initial` and room for the longest path; it is asked
// for once per dialog, so its size costs nothing worth saving.
std::wstring file_dialog_buffer(const std::wstring& initial) {
    std::wstring buffer = initial.substr(0, FILE_DIALOG_CAPACITY - 1);
    buffer.resize(FILE_DIALOG_CAPACITY, L'\0');
    return buffer;
}

std::optional<std::wstring> run_file_dialog(OPENFILENAMEW& ofn, std::wstring& buffer, bool save) {
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    if (!ok) return std::nullopt;
    return std::wstring(buffer.c_str());
}

void copy_initial(wchar_t (&buffer)[MAX_PATH], const std::wstring& text) {
    size_t n = std::min<size_t>(text.size(), MAX_PATH - 1);
    std::copy_n(text.c_str(), n, buffer);
    buffer[n] = L'\0';
}

// The find dialog's record; the replace dialog adds its second text to it.
std::unique_ptr<FindReplaceDialog> find_record(HWND owner, LPFRHOOKPROC hook,
                                               const std::wstring& find_text) {
    auto dialog = std::make_unique<FindReplaceDialog>();
    copy_initial(dialog->find_text, find_text);
    FINDREPLACEW& fr = dialog->record;
    fr.lStructSize = sizeof fr;
    fr.hwndOwner = owner;
    fr.Flags = FR_DOWN | FR_FINDNEXT | FR_HIDEWHOLEWORD | FR_ENABLEHOOK;
    fr.lpfnHook = hook;
    fr.lpstrFindWhat = dialog->find_text;
    fr.wFindWhatLen = MAX_PATH;
    return dialog;
}

}  // namespace

std::wstring make_file_filter(const std::vector<std::pair<std::wstring, std::wstring>>& pairs) {
    std::wstring filter;
    for (const auto& [text, patterns] : pairs) {
        filter += text;
        filter.push_back(L'\0');
        filter += patterns;
        filter.push_back(L'\0');
    }
    filter.push_back(L'\0');
    return filter;
}

const std::wstring& default_file_filter() {
    static const std::wstring filter = make_file_filter({{L"All Files (*.*)", L"*.*"}});
    return filter;
}

std::optional<std::wstring> MainWin::show_open_file_dialog(const std::wstring& title,
                                                           const std::wstring& default_extension,
                                                           const std::wstring& filter,
                                                           const std::wstring& initial_path) {
    std::wstring buffer = file_dialog_buffer(initial_path);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd;
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = default_extension.empty() ? nullptr : default_extension.c_str();
    ofn.lpstrFilter = filter.c_str();
    ofn.Flags = OFN_ENABLESIZING | OFN_PATHMUSTEXIST;
    return run_file_dialog(ofn, buffer, false);
}

std::optional<std::wstring> MainWin::show_save_file_dialog(
    const std::wstring& title, const std::wstring& default_extension, const std::wstring& filter,
    const std::wstring& initial_path, DWORD flags, HINSTANCE hinstance, LPCWSTR template_name,
    LPOFNHOOKPROC hook, DWORD filter_index, LPARAM cust_data) {
    std::wstring buffer = file_dialog_buffer(initial_path);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd;
    ofn.hInstance = hinstance;
    ofn.lpstrTitle = title.c_str();
    // An empty default extension is passed as an empty text, not left out: with it Windows
    // appends the chosen type's extension to a name typed without one.
    ofn.lpstrDefExt = default_extension.c_str();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = filter_index;
    ofn.Flags = flags;
    ofn.lCustData = cust_data;
    if (template_name) ofn.lpTemplateName = template_name;
    if (hook) ofn.lpfnHook = hook;
    return run_file_dialog(ofn, buffer, true);
}

int MainWin::show_message_box(const std::wstring& text, const std::wstring& caption, UINT type,
                              HWND owner) {
    BoxHook hook(is_dark, message_box_hook);
    return MessageBoxW(owner ? owner : hwnd, text.c_str(), caption.c_str(), type);
}

void MainWin::show_about_windows() {
    BoxHook hook(is_dark, about_box_hook);
    ShellAboutW(hwnd, L"Windows", nullptr, nullptr);
}

std::optional<FontChoice> MainWin::show_font_dialog(const std::wstring& face_name, int size,
                                                    int weight, bool italic, bool underline) {
    LOGFONTW lf{};
    std::wcsncpy(lf.lfFaceName, face_name.c_str(), LF_FACESIZE - 1);
    lf.lfHeight = -MulDiv(size, dpi_y(), 72);
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfUnderline = underline ? 1 : 0;
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = hwnd;
    cf.lpLogFont = &lf;
    cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_NOSCRIPTSEL | CF_EFFECTS;
    if (!ChooseFontW(&cf)) return std::nullopt;
    FontChoice choice;
    choice.face_name = lf.lfFaceName;
    choice.size = lf.lfHeight < 0 ? MulDiv(-lf.lfHeight, 72, dpi_y()) : lf.lfHeight;
    choice.weight = lf.lfWeight;
    choice.italic = lf.lfItalic != 0;
    choice.underline = lf.lfUnderline != 0;
    return choice;
}

std::optional<COLORREF> MainWin::show_color_dialog(COLORREF initial,
                                                   const std::vector<COLORREF>& custom,
                                                   HWND owner) {
    // Fresh for every call: colours the user adds are not kept.
    COLORREF custom_colors[16] = {};
    std::copy_n(custom.begin(), std::min<size_t>(custom.size(), 16), custom_colors);
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner ? owner : hwnd;
    cc.rgbResult = initial;
    cc.lpCustColors = custom_colors;
    cc.Flags = CC_SOLIDCOLOR | CC_FULLOPEN | CC_RGBINIT;
    if (!ChooseColorW(&cc)) return std::nullopt;
    return cc.rgbResult;
}

namespace {

// A copy of a movable memory block, for a dialog that may free or replace what it is given.
HGLOBAL copy_global(HGLOBAL source) {
    if (!source) return nullptr;
    const SIZE_T size = GlobalSize(source);
    const void* from = GlobalLock(source);
    if (!from) return nullptr;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (void* to = copy ? GlobalLock(copy) : nullptr) {
        std::memcpy(to, from, size);
        GlobalUnlock(copy);
    } else if (copy) {
        GlobalFree(copy);
        copy = nullptr;
    }
    GlobalUnlock(source);
    return copy;
}

}  // namespace

bool MainWin::show_page_setup_dialog(POINT& paper_size, RECT& margins, PrinterChoice* printer) {
    PAGESETUPDLGW psd{};
    psd.lStructSize = sizeof psd;
    psd.hwndOwner = hwnd;
    psd.Flags = PSD_INHUNDREDTHSOFMILLIMETERS | PSD_MARGINS;
    psd.ptPaperSize = paper_size;
    psd.rtMargin = margins;
    // The dialog may free or replace the blocks it is given; what it leaves is ours again.
    psd.hDevMode = printer ? copy_global(printer->dev_mode.get()) : nullptr;
    psd.hDevNames = printer ? copy_global(printer->dev_names.get()) : nullptr;
    BOOL ok = PageSetupDlgW(&psd);
    ScopedGlobal dev_mode(psd.hDevMode);
    ScopedGlobal dev_names(psd.hDevNames);
    if (!ok) return false;
    paper_size = psd.ptPaperSize;
    margins = psd.rtMargin;
    if (printer) {
        printer->dev_mode = std::move(dev_mode);
        printer->dev_names = std::move(dev_names);
    }
    return true;
}

PrintDialogResult MainWin::show_print_dialog(const PrinterChoice* start) {
    PrintDialogResult result;
    PRINTDLGW& pd = result.record;
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = nullptr;
    pd.Flags = PD_RETURNDC | PD_USEDEVMODECOPIES | PD_NOSELECTION;
    pd.nFromPage = 1;
    pd.nToPage = 1;
    pd.nMinPage = 1;
    pd.nMaxPage = 65535;
    if (start) {
        pd.hDevMode = copy_global(start->dev_mode.get());
        pd.hDevNames = copy_global(start->dev_names.get());
    }
    result.ok = PrintDlgW(&pd) != FALSE;
    result.dc.reset(pd.hDC);
    result.dev_mode.reset(pd.hDevMode);
    result.dev_names.reset(pd.hDevNames);
    return result;
}

std::unique_ptr<FindReplaceDialog> MainWin::show_find_dialog(LPFRHOOKPROC hook,
                                                             const std::wstring& find_text) {
    auto dialog = find_record(hwnd, hook, find_text);
    dialog->hwnd = FindTextW(&dialog->record);
    return dialog;
}

std::unique_ptr<FindReplaceDialog> MainWin::show_replace_dialog(LPFRHOOKPROC hook,
                                                                const std::wstring& find_text,
                                                                const std::wstring& replace_text) {
    auto dialog = find_record(hwnd, hook, find_text);
    copy_initial(dialog->replace_text, replace_text);
    dialog->record.lpstrReplaceWith = dialog->replace_text;
    dialog->record.wReplaceWithLen = MAX_PATH;
    dialog->hwnd = ReplaceTextW(&dialog->record);
    return dialog;
}

void MainWin::center_dialog(HWND dialog) {
    RECT d{};
    RECT m{};
    GetWindowRect(dialog, &d);
    GetWindowRect(hwnd, &m);
    int free_w = (m.right - m.left) - (d.right - d.left);
    int free_h = (m.bottom - m.top) - (d.bottom - d.top);
    int x = free_w > 20 ? m.left + free_w / 2 : m.left + 70;
    int y = free_h > 20 ? m.top + free_h / 2 : m.top + 60;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
}

}  // namespace winapp
