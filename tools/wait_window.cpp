// wait-window TITLE [SECONDS]: waits until a visible top-level window whose title contains
// TITLE exists and its thread answers messages, then exits with 0 (1 on timeout).
#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <string>

namespace {

struct Search {
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK visit(HWND hwnd, LPARAM lparam) {
    auto* search = reinterpret_cast<Search*>(lparam);
    if (!IsWindowVisible(hwnd)) return TRUE;
    wchar_t text[256];
    GetWindowTextW(hwnd, text, 256);
    if (std::wcsstr(text, search->title) != nullptr) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    double seconds = argc > 2 ? std::wcstod(argv[2], nullptr) : 30.0;
    DWORD deadline = GetTickCount() + static_cast<DWORD>(seconds * 1000);
    Search search{argv[1], nullptr};
    while (GetTickCount() < deadline) {
        search.found = nullptr;
        EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
        DWORD_PTR result;
        if (search.found &&
            SendMessageTimeoutW(search.found, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result))
            return 0;
        Sleep(100);
    }
    return 1;
}
