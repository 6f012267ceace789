// The application object: owns the main window and runs the message loop.
#include "app/app.h"

#include <shellapi.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>

#include "app/resources.h"
#include "imaging/codecs/registry.h"
#include "imaging/ops/convert.h"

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
                            CW_USEDEFAULT, 1000, 700, nullptr, menu, hinstance_, this);
    open_first_argument();
    ShowWindow(hwnd_, SW_SHOWDEFAULT);
    UpdateWindow(hwnd_);
}

App::~App() {
    if (hwnd_) DestroyWindow(hwnd_);
    if (accelerators_) DestroyAcceleratorTable(accelerators_);
    if (icon_) DestroyIcon(icon_);
}

void App::open_first_argument() {
    if (args_.empty()) return;
    try {
        imaging::Image img = imaging::open_file(std::filesystem::path(args_[0]));
        if (img.mode() != imaging::Mode::RGB) img = imaging::convert(img, imaging::Mode::RGB);
        dib_width_ = img.width();
        dib_height_ = img.height();
        size_t stride = (static_cast<size_t>(dib_width_) * 3 + 3) & ~size_t{3};
        dib_.assign(stride * static_cast<size_t>(dib_height_), 0);
        for (int y = 0; y < dib_height_; ++y) {
            const uint8_t* src = img.row(y);
            uint8_t* dst = dib_.data() + stride * static_cast<size_t>(dib_height_ - 1 - y);
            for (int x = 0; x < dib_width_; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
        std::wstring title =
            std::filesystem::path(args_[0]).filename().wstring() + L" - " + APP_NAME;
        SetWindowTextW(hwnd_, title.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velumo: %s\n", e.what());
        dib_.clear();
        dib_width_ = dib_height_ = 0;
    }
}

void App::paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT client;
    GetClientRect(hwnd_, &client);
    FillRect(dc, &client, reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1));
    if (!dib_.empty()) {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
        bmi.bmiHeader.biWidth = dib_width_;
        bmi.bmiHeader.biHeight = dib_height_;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 24;
        bmi.bmiHeader.biCompression = BI_RGB;
        // Centred, shrunk to fit when larger than the window.
        int cw = client.right, ch = client.bottom;
        double zoom = 1.0;
        if (dib_width_ > cw || dib_height_ > ch)
            zoom = std::min(static_cast<double>(cw) / dib_width_,
                            static_cast<double>(ch) / dib_height_);
        int w = static_cast<int>(dib_width_ * zoom), h = static_cast<int>(dib_height_ * zoom);
        SetStretchBltMode(dc, HALFTONE);
        StretchDIBits(dc, (cw - w) / 2, (ch - h) / 2, w, h, 0, 0, dib_width_, dib_height_,
                      dib_.data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
    }
    EndPaint(hwnd_, &ps);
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
        case WM_PAINT:
            paint();
            return 0;
        case WM_DESTROY:
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(hwnd_, msg, wparam, lparam);
}
