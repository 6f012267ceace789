// The application object: owns the main window and runs the message loop.
#include "app/app.h"

#include <shellapi.h>

#include "app/resources.h"

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"VelumoMainWindow";
constexpr wchar_t APP_NAME[] = L"Velumo";

}  // namespace

std::vector<std::wstring> command_line_args() {
    std::vector<std::wstring> args;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    LocalFree(argv);
    return args;
}

App::App(std::vector<std::wstring> args) : args_(std::move(args)) {
    hinstance_ = GetModuleHandleW(nullptr);
    icon_ = LoadIconW(hinstance_, MAKEINTRESOURCEW(VELUMO));
    accelerators_ = LoadAcceleratorsW(hinstance_, MAKEINTRESOURCEW(IDR_ACCELERATORS));

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &App::window_proc;
    wc.hInstance = hinstance_;
    wc.hIcon = icon_;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = WINDOW_CLASS;
    RegisterClassExW(&wc);  // fails harmlessly when a second App registers it again

    HMENU menu = LoadMenuW(hinstance_, MAKEINTRESOURCEW(IDR_MAINMENU));
    hwnd_ = CreateWindowExW(0, WINDOW_CLASS, APP_NAME, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, 800, 600, nullptr, menu, hinstance_, this);
    ShowWindow(hwnd_, SW_SHOWDEFAULT);
    UpdateWindow(hwnd_);
}

App::~App() {
    if (hwnd_) DestroyWindow(hwnd_);
    if (accelerators_) DestroyAcceleratorTable(accelerators_);
    if (icon_) DestroyIcon(icon_);
}

int App::run() {
    MSG msg;
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1) return 1;
        if (accelerators_ && TranslateAcceleratorW(hwnd_, accelerators_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

LRESULT CALLBACK App::window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        static_cast<App*>(cs->lpCreateParams)->hwnd_ = hwnd;
    }
    auto* app = reinterpret_cast<App*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!app) return DefWindowProcW(hwnd, msg, wparam, lparam);
    return app->handle_message(msg, wparam, lparam);
}

LRESULT App::handle_message(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_COMMAND:
            if (LOWORD(wparam) == IDM_EXIT) {
                PostMessageW(hwnd_, WM_CLOSE, 0, 0);
                return 0;
            }
            if (LOWORD(wparam) == IDM_ABOUT) {
                ShellAboutW(hwnd_, APP_NAME, L"An image viewer and simple image editor.", icon_);
                return 0;
            }
            break;
        case WM_DESTROY:
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(hwnd_, msg, wparam, lparam);
}
