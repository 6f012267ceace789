// A long random but seeded run of the main window: documents of every kind, menu commands,
// dialogs confirmed or cancelled by a timer, drags, zoom, frames, undo and redo. After every
// step the document, its history, the title and status texts must agree; over the run the
// counts of GDI and USER objects and the private memory must stay within small bounds.
//
// VELUMO_SOAK_STEPS and VELUMO_SOAK_SEED set the run (default 400 steps, seed 1);
// tests/soak/run-long runs a long one. VELUMO_SOAK_LOG=path writes every step (and every move of
// the dialog driver) to that file before it is done, flushed at once: after a crash inside
// Windows or Wine the last line names the action that was running.
#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/platform/utils.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "app/view/mystatic.h"
#include "core/ui/status_texts.h"
#include "imaging/codecs/registry.h"
#include "temp_path.h"

namespace {

using app_test::command;
using app_test::menu_enabled;
using app_test::status;
using imaging::Image;
using imaging::Mode;

std::mt19937_64& driver_rng() {
    static std::mt19937_64 rng;
    return rng;
}

FILE*& step_log() {
    static FILE* file = nullptr;
    return file;
}

void note(const char* format, ...) {
    FILE* file = step_log();
    if (!file) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fflush(file);
}

// The commands the run sends, by name, for the log and failure messages.
std::string command_name(int id) {
#define VELUMO_SOAK_NAME(x) \
    { x, #x }
    static const std::pair<int, const char*> names[] = {
        VELUMO_SOAK_NAME(IDM_INVERT),
        VELUMO_SOAK_NAME(IDM_AUTO_CONTRAST),
        VELUMO_SOAK_NAME(IDM_ROTATE_RIGHT),
        VELUMO_SOAK_NAME(IDM_ROTATE_LEFT),
        VELUMO_SOAK_NAME(IDM_ROTATE_180),
        VELUMO_SOAK_NAME(IDM_ZOOM_FIT),
        VELUMO_SOAK_NAME(IDM_WHEEL_SCROLL),
        VELUMO_SOAK_NAME(IDM_WHEEL_ZOOM),
        VELUMO_SOAK_NAME(IDM_WHEEL_NEXT_IMAGE),
        VELUMO_SOAK_NAME(IDM_KEY_LEFT),
        VELUMO_SOAK_NAME(IDM_KEY_RIGHT),
        VELUMO_SOAK_NAME(IDM_KEY_UP),
        VELUMO_SOAK_NAME(IDM_KEY_DOWN),
        VELUMO_SOAK_NAME(IDM_KEY_PAGE_LEFT),
        VELUMO_SOAK_NAME(IDM_KEY_PAGE_DOWN),
        VELUMO_SOAK_NAME(IDM_FLIP_VERTICAL),
        VELUMO_SOAK_NAME(IDM_FLIP_HORIZONTAL),
        VELUMO_SOAK_NAME(IDM_CONVERT_RGB),
        VELUMO_SOAK_NAME(IDM_CONVERT_GRAYSCALE),
        VELUMO_SOAK_NAME(IDM_EXTRACT_ALPHA),
        VELUMO_SOAK_NAME(IDM_REMOVE_ALPHA),
        VELUMO_SOAK_NAME(IDM_FILTER_BLUR),
        VELUMO_SOAK_NAME(IDM_FILTER_EMBOSS),
        VELUMO_SOAK_NAME(IDM_FILTER_SHARPEN),
        VELUMO_SOAK_NAME(IDM_FILTER_EQUALIZE),
        VELUMO_SOAK_NAME(IDM_EFFECT_SEPIA),
        VELUMO_SOAK_NAME(IDM_EFFECT_VIGNETTE),
        VELUMO_SOAK_NAME(IDM_EFFECT_POINTILIZE),
        VELUMO_SOAK_NAME(IDM_EFFECT_POLAROID),
        VELUMO_SOAK_NAME(IDM_EFFECT_LOMOGRAPH),
        VELUMO_SOAK_NAME(IDM_COPY),
        VELUMO_SOAK_NAME(IDM_PASTE),
        VELUMO_SOAK_NAME(IDM_SELECT_ALL),
        VELUMO_SOAK_NAME(IDM_CROP),
        VELUMO_SOAK_NAME(IDM_FILTER_PARAM_BRIGHTNESS),
        VELUMO_SOAK_NAME(IDM_FILTER_PARAM_GAUSSIAN_BLUR),
        VELUMO_SOAK_NAME(IDM_FILTER_PARAM_POSTERIZE),
        VELUMO_SOAK_NAME(IDM_COLOR_BALANCE),
        VELUMO_SOAK_NAME(IDM_GRADATION_CURVE),
        VELUMO_SOAK_NAME(IDM_HISTOGRAM),
        VELUMO_SOAK_NAME(IDM_RESIZE),
        VELUMO_SOAK_NAME(IDM_CHANGE_DEPTH),
        VELUMO_SOAK_NAME(IDM_NEW),
        VELUMO_SOAK_NAME(IDM_EDIT_PALETTE),
        VELUMO_SOAK_NAME(IDM_UNDO),
        VELUMO_SOAK_NAME(IDM_REDO),
        VELUMO_SOAK_NAME(IDM_ZOOM_IN),
        VELUMO_SOAK_NAME(IDM_ZOOM_OUT),
        VELUMO_SOAK_NAME(IDM_ORIGINAL_SIZE),
        VELUMO_SOAK_NAME(IDM_FRAME_NEXT),
        VELUMO_SOAK_NAME(IDM_FRAME_PREVIOUS10),
        VELUMO_SOAK_NAME(IDM_FRAME_NEXT10),
        VELUMO_SOAK_NAME(IDM_ANIM_TOGGLE_PLAY),
        VELUMO_SOAK_NAME(IDM_DARK),
        VELUMO_SOAK_NAME(IDM_TOOLBAR),
        VELUMO_SOAK_NAME(IDM_FILMSTRIP),
        VELUMO_SOAK_NAME(IDM_CLOSE),
        VELUMO_SOAK_NAME(IDM_DELETE_FILE),
        VELUMO_SOAK_NAME(IDM_RENAME_FILE),
        VELUMO_SOAK_NAME(IDM_COPY_TO_FOLDER),
        VELUMO_SOAK_NAME(IDM_MOVE_TO_FOLDER),
        VELUMO_SOAK_NAME(IDM_SLIDESHOW),
        VELUMO_SOAK_NAME(IDM_SORT_NAME),
        VELUMO_SOAK_NAME(IDM_SORT_DATE_MODIFIED),
        VELUMO_SOAK_NAME(IDM_SORT_DATE_TAKEN),
        VELUMO_SOAK_NAME(IDM_SORT_SIZE),
        VELUMO_SOAK_NAME(IDM_SORT_TYPE),
        VELUMO_SOAK_NAME(IDM_SORT_RANDOM),
        VELUMO_SOAK_NAME(IDM_SORT_DESCENDING),
        VELUMO_SOAK_NAME(IDM_NEXT_IMAGE),
        VELUMO_SOAK_NAME(IDM_PREVIOUS_IMAGE),
    };
#undef VELUMO_SOAK_NAME
    for (const auto& [value, name] : names)
        if (value == id) return name;
    return std::to_string(id);
}

std::string window_text(HWND hwnd) {
    wchar_t text[128] = {};
    GetWindowTextW(hwnd, text, 128);
    return to_utf8(text);
}

// Closes whatever modal dialog this thread shows: sometimes moves a slider first, then OK or
// Cancel (message boxes: No, Cancel or OK, never Yes, which would save; but Yes, sometimes, to
// "Delete File", which deletes a copy in the run's own folder). A dialog that has had three
// tries is cancelled.
void CALLBACK drive_dialogs(HWND, UINT, UINT_PTR, DWORD) {
    static HWND last = nullptr;
    static int tries = 0;
    HWND dialog = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM found) -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(hwnd, cls, 16);
            if (std::wstring(cls) == L"#32770" && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
                *reinterpret_cast<HWND*>(found) = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    tries = dialog == last ? tries + 1 : 0;
    last = dialog;
    note("  dialog \"%s\", try %d", window_text(dialog).c_str(), tries);
    auto& rng = driver_rng();
    if (tries < 3 && rng() % 2) {
        EnumChildWindows(
            dialog,
            [](HWND child, LPARAM) -> BOOL {
                wchar_t cls[32] = {};
                GetClassNameW(child, cls, 32);
                if (std::wstring(cls) == TRACKBAR_CLASSW && driver_rng()() % 2) {
                    const auto lo = SendMessageW(child, TBM_GETRANGEMIN, 0, 0);
                    const auto hi = SendMessageW(child, TBM_GETRANGEMAX, 0, 0);
                    const auto pos = lo + static_cast<LPARAM>(driver_rng()() % (hi - lo + 1));
                    note("  slider %d to %d", GetDlgCtrlID(child), static_cast<int>(pos));
                    SendMessageW(child, TBM_SETPOS, TRUE, pos);
                    SendMessageW(GetParent(child), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, pos),
                                 reinterpret_cast<LPARAM>(child));
                }
                return TRUE;
            },
            0);
    }
    if (window_text(dialog) == "Delete File" && rng() % 2) {
        note("  button Yes");
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
        return;
    }
    std::vector<int> choices;
    for (int id : {IDNO, IDCANCEL, IDOK})
        if (GetDlgItem(dialog, id) && IsWindowEnabled(GetDlgItem(dialog, id)))
            choices.push_back(id);
    if (!GetDlgItem(dialog, IDNO) && GetDlgItem(dialog, IDOK))
        choices.push_back(IDOK);  // favour OK
    int id = choices.empty() || tries >= 3 ? IDCANCEL : choices[rng() % choices.size()];
    note("  button %s", id == IDOK ? "OK" : id == IDNO ? "No" : "Cancel");
    if (HWND button = GetDlgItem(dialog, id); button && IsWindowEnabled(button))
        SendMessageW(button, BM_CLICK, 0, 0);
    else
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

void pump(DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    MSG msg;
    do {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (ms) Sleep(1);
    } while (GetTickCount() < end);
}

struct Resources {
    unsigned gdi = 0, user = 0;
    size_t private_bytes = 0;
};

// GetGuiResources and PrivateUsage read 0 under Wine; there GDI handles are counted by probing
// the handle table (a handle of generation 0 matches any live entry) and USER objects as the
// thread's windows plus probed menus and accelerator tables. PagefileUsage is the commit
// charge, which Windows documents as the process's private memory.
Resources measure() {
    Resources r;
    r.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    r.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    if (r.gdi == 0) {
        for (ULONG_PTR h = 1; h < 0x10000; ++h)
            if (GetObjectType(reinterpret_cast<HGDIOBJ>(h))) ++r.gdi;
    }
    if (r.user == 0) {
        unsigned windows = 0;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND hwnd, LPARAM count) -> BOOL {
                auto* n = reinterpret_cast<unsigned*>(count);
                ++*n;
                EnumChildWindows(
                    hwnd,
                    [](HWND, LPARAM c) -> BOOL { return ++*reinterpret_cast<unsigned*>(c), TRUE; },
                    count);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&windows));
        r.user = windows;
        for (ULONG_PTR h = 0x20; h < 0x10000; h += 2)
            if (IsMenu(reinterpret_cast<HMENU>(h)) ||
                CopyAcceleratorTableW(reinterpret_cast<HACCEL>(h), nullptr, 0) > 0)
                ++r.user;
    }
    PROCESS_MEMORY_COUNTERS_EX pm{};
    pm.cb = sizeof pm;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pm),
                         sizeof pm);
    r.private_bytes = pm.PrivateUsage ? pm.PrivateUsage : pm.PagefileUsage;
    return r;
}

int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

Image picture(Mode mode, int w, int h, int seed) {
    Image img(mode, w, h);
    for (int y = 0; y < h; ++y)
        for (size_t i = 0; i < img.stride(); ++i)
            img.row(y)[i] = static_cast<uint8_t>(seed * 37 + y * 3 + i * 5);
    if (mode == Mode::One)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.row(y)[x] = img.row(y)[x] & 1 ? 255 : 0;
    if (mode == Mode::P || mode == Mode::PA) {
        imaging::Palette p;
        for (int i = 0; i < 256; ++i)
            p.rgb.insert(p.rgb.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
        img.set_palette(p);
    }
    return img;
}

// The files of the run, written once into `dir`.
std::vector<std::filesystem::path> write_documents(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::vector<std::filesystem::path> files;
    auto add = [&](const char* name, const Image& img, const char* format,
                   imaging::SaveOptions options = {}) {
        files.push_back(dir / name);
        imaging::save_file(img, files.back(), format, options);
    };
    std::vector<Image> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back(picture(Mode::P, 60, 40, i));
    imaging::SaveOptions anim{{"save_all", 1}, {"duration", 40}};
    anim.append_images = {&frames[1], &frames[2], &frames[3]};
    add("anim.gif", frames[0], "GIF", anim);
    std::vector<Image> rgba;
    for (int i = 0; i < 3; ++i)
        rgba.push_back(picture(Mode::RGBA, 50, 30, i));
    imaging::SaveOptions apng{{"save_all", 1}, {"duration", 40}};
    apng.append_images = {&rgba[1], &rgba[2]};
    add("anim.png", rgba[0], "PNG", apng);
    imaging::SaveOptions pages{{"save_all", 1}};
    pages.append_images = {&rgba[1], &rgba[2]};
    add("pages.tif", rgba[0], "TIFF", pages);
    add("icon.ico", picture(Mode::RGBA, 64, 64, 5), "ICO");
    add("one.png", picture(Mode::RGB, 1, 1, 6), "PNG");
    add("wide.png", picture(Mode::RGB, 16000, 100, 7), "PNG");
    add("grey.png", picture(Mode::L, 120, 90, 8), "PNG");
    files.push_back(dir / "damaged.png");
    imaging::Bytes png = imaging::save_memory(picture(Mode::RGB, 80, 60, 9), "PNG");
    png.resize(png.size() / 2);
    for (size_t i = 40; i < png.size(); i += 7)
        png[i] ^= 0x55;
    std::ofstream(files.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return files;
}

void expect_consistent(App& app) {
    const core::UndoStack& history = app.doc.undo_stack;
    if (!app.doc.img) {
        ASSERT_EQ(history.size(), 0u);
    } else {
        ASSERT_GE(history.index(), 0);
        ASSERT_LT(history.index(), static_cast<int>(history.size()));
        ASSERT_EQ(history.current(), app.doc.img);
        EXPECT_EQ(status(app, 4), to_wide(std::string(app.doc.img->mode_name())));
        EXPECT_EQ(status(app, 2), to_wide(core::infos_text(*app.doc.img)));
    }
    EXPECT_EQ(history.can_undo(), history.index() > 0);
    EXPECT_EQ(history.can_redo(), history.index() + 1 < static_cast<int>(history.size()));
    EXPECT_EQ(menu_enabled(app, IDM_UNDO), history.can_undo());
    EXPECT_EQ(menu_enabled(app, IDM_REDO), history.can_redo());
    EXPECT_EQ(app.get_window_text(1024),
              to_wide(core::window_title(app.doc.has_image(), app.doc.filename)));
}

}  // namespace

TEST(Soak, RandomStepsKeepTheDocumentConsistentAndResourcesBounded) {
    const int steps = env_int("VELUMO_SOAK_STEPS", 400);
    const auto seed = static_cast<uint64_t>(env_int("VELUMO_SOAK_SEED", 1));
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
    const std::filesystem::path dir = velumo_test::temp_path("velumo-soak");
    const std::vector<std::filesystem::path> files = write_documents(dir);
    // File operations work on copies in here, and copy and move into its "target" folder.
    const std::filesystem::path ops = dir / "ops";
    std::filesystem::create_directories(ops / "target");
    if (const char* path = std::getenv("VELUMO_SOAK_LOG"); path && *path)
        step_log() = std::fopen(path, "w");
    note("seed %llu, %d steps", static_cast<unsigned long long>(seed), steps);
    std::mt19937_64 rng(seed);
    driver_rng().seed(seed ^ 0x9e3779b97f4a7c15ULL);
    const UINT_PTR driver = SetTimer(nullptr, 0, 20, &drive_dialogs);

    {
        App app({});
        app.pick_folder = [&](const std::wstring&, const std::filesystem::path&) {
            return std::optional<std::filesystem::path>(ops / "target");
        };
        SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
        const Mode modes[] = {Mode::One, Mode::L,   Mode::P,    Mode::LA,
                              Mode::PA,  Mode::RGB, Mode::RGBA, Mode::CMYK};
        const int one_click[] = {IDM_INVERT,          IDM_AUTO_CONTRAST,    IDM_ROTATE_RIGHT,
                                 IDM_ROTATE_LEFT,     IDM_ROTATE_180,       IDM_FLIP_VERTICAL,
                                 IDM_FLIP_HORIZONTAL, IDM_CONVERT_RGB,      IDM_CONVERT_GRAYSCALE,
                                 IDM_EXTRACT_ALPHA,   IDM_REMOVE_ALPHA,     IDM_FILTER_BLUR,
                                 IDM_FILTER_EMBOSS,   IDM_FILTER_SHARPEN,   IDM_FILTER_EQUALIZE,
                                 IDM_EFFECT_SEPIA,    IDM_EFFECT_VIGNETTE,  IDM_EFFECT_POINTILIZE,
                                 IDM_EFFECT_POLAROID, IDM_EFFECT_LOMOGRAPH, IDM_COPY,
                                 IDM_PASTE,           IDM_SELECT_ALL,       IDM_CROP};
        const int dialogs[] = {IDM_FILTER_PARAM_BRIGHTNESS,
                               IDM_FILTER_PARAM_GAUSSIAN_BLUR,
                               IDM_FILTER_PARAM_POSTERIZE,
                               IDM_COLOR_BALANCE,
                               IDM_GRADATION_CURVE,
                               IDM_HISTOGRAM,
                               IDM_RESIZE,
                               IDM_CHANGE_DEPTH,
                               IDM_NEW,
                               IDM_EDIT_PALETTE};
        const int view[] = {
            IDM_ZOOM_IN,          IDM_ZOOM_OUT,     IDM_ORIGINAL_SIZE,    IDM_FRAME_NEXT,
            IDM_FRAME_PREVIOUS10, IDM_FRAME_NEXT10, IDM_ANIM_TOGGLE_PLAY, IDM_DARK,
            IDM_TOOLBAR,          IDM_ZOOM_FIT,     IDM_KEY_LEFT,         IDM_KEY_RIGHT,
            IDM_KEY_UP,           IDM_KEY_DOWN,     IDM_KEY_PAGE_LEFT,    IDM_KEY_PAGE_DOWN,
            IDM_WHEEL_SCROLL,     IDM_WHEEL_ZOOM,   IDM_WHEEL_NEXT_IMAGE, IDM_FILMSTRIP};
        const int file_commands[] = {IDM_DELETE_FILE,     IDM_RENAME_FILE,       IDM_COPY_TO_FOLDER,
                                     IDM_MOVE_TO_FOLDER,  IDM_SLIDESHOW,         IDM_SORT_NAME,
                                     IDM_SORT_DATE_TAKEN, IDM_SORT_SIZE,         IDM_SORT_TYPE,
                                     IDM_SORT_RANDOM,     IDM_SORT_DESCENDING,   IDM_NEXT_IMAGE,
                                     IDM_PREVIOUS_IMAGE,  IDM_SORT_DATE_MODIFIED};
        const int warm_up = std::min(steps / 2, 200);
        std::vector<std::string> log;
        Resources start{}, peak{};
        const auto began = std::chrono::steady_clock::now();
        auto pick = [&](auto& table) { return table[rng() % std::size(table)]; };
        for (int step = 0; step < steps; ++step) {
            const unsigned kind = rng() % 100;
            std::string what;
            auto begin = [&](std::string action) {
                what = std::move(action);
                note("step %d: %s", step, what.c_str());
            };
            if (kind < 10 || !app.doc.img) {
                if (rng() % 2) {
                    const auto& file = files[rng() % files.size()];
                    begin("open " + file.filename().string());
                    app.load_file(file);
                } else {
                    const Mode mode = modes[rng() % 8];
                    const int h = 30 + static_cast<int>(rng() % 150);
                    const int w = 40 + static_cast<int>(rng() % 200);
                    begin("image " + std::string(imaging::mode_name(mode)) + " " +
                          std::to_string(w) + "x" + std::to_string(h));
                    app.load_image(std::make_shared<Image>(picture(mode, w, h, step)));
                }
            } else if (kind < 40) {
                const int id = pick(one_click);
                begin("command " + command_name(id));
                command(app, id);
            } else if (kind < 50) {
                const int id = pick(dialogs);
                begin("dialog " + command_name(id));
                command(app, id);
            } else if (kind < 72) {
                const bool back = rng() % 3 != 0;
                begin(back ? "undo" : "redo");
                command(app, back ? IDM_UNDO : IDM_REDO);
            } else if (kind < 80) {
                const int id = pick(view);
                begin("view " + command_name(id));
                command(app, id);
            } else if (kind < 85) {
                // The wheels, Ctrl (zoom around the pointer) and Shift held or not, whole
                // notches and a touchpad's fractions; now and then a double-click.
                RECT rc = app.canvas->get_window_rect();
                const int x =
                    rc.left + static_cast<int>(rng() % std::max<LONG>(1, rc.right - rc.left));
                const int y =
                    rc.top + static_cast<int>(rng() % std::max<LONG>(1, rc.bottom - rc.top));
                const int deltas[] = {120, -120, 240, -360, 30, -45, 7};
                const int delta = pick(deltas);
                const int held[] = {0, MK_CONTROL, MK_SHIFT, 0};
                const WORD keys = static_cast<WORD>(pick(held));
                const bool sideways = rng() % 5 == 0;
                if (rng() % 8 == 0) {
                    POINT at{x, y};
                    ScreenToClient(app.canvas->static_->hwnd, &at);
                    begin("double-click " + std::to_string(at.x) + "," + std::to_string(at.y));
                    SendMessageW(app.canvas->static_->hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON,
                                 MAKELPARAM(at.x, at.y));
                } else {
                    begin(std::string(sideways ? "hwheel " : "wheel ") + std::to_string(delta) +
                          " keys " + std::to_string(keys) + " at " + std::to_string(x) + "," +
                          std::to_string(y));
                    app.send_message(sideways ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                                     MAKEWPARAM(keys, static_cast<WORD>(static_cast<short>(delta))),
                                     MAKELPARAM(x, y));
                }
            } else if (kind < 90) {
                // On a copy in the run's own folder: a step never deletes, renames or moves a
                // file outside it.
                const auto& source = files[rng() % files.size()];
                const std::filesystem::path copy =
                    ops / ("op" + std::to_string(step) + source.extension().string());
                std::error_code ec;
                std::filesystem::copy_file(source, copy, ec);
                const int id = pick(file_commands);
                const bool shift = id == IDM_DELETE_FILE && rng() % 2;
                begin("file " + command_name(id) + (shift ? " with Shift" : "") + " on " +
                      copy.filename().string());
                app.load_file(copy);
                if (!app.doc.filename.empty() && app.doc.filename.parent_path() == ops) {
                    BYTE keys[256] = {};
                    GetKeyboardState(keys);
                    keys[VK_SHIFT] = shift ? 0x80 : 0;
                    SetKeyboardState(keys);
                    command(app, id);
                    keys[VK_SHIFT] = 0;
                    SetKeyboardState(keys);
                    if (app.in_slideshow()) {
                        pump(300);
                        app.send_message(WM_KEYDOWN, rng() % 2 ? VK_SPACE : VK_RIGHT, 0);
                        pump(100);
                        app.send_message(WM_KEYDOWN, VK_ESCAPE, 0);
                    }
                    EXPECT_FALSE(app.in_slideshow());
                }
            } else if (kind < 95) {
                HWND view_hwnd = app.canvas->static_->hwnd;
                RECT rc{};
                GetClientRect(view_hwnd, &rc);
                const int w = std::max<int>(1, rc.right), h = std::max<int>(1, rc.bottom);
                const int x0 = static_cast<int>(rng() % w), y0 = static_cast<int>(rng() % h);
                const int x1 = static_cast<int>(rng() % w), y1 = static_cast<int>(rng() % h);
                const bool right = rng() % 4 == 0;
                begin(std::string(right ? "zoom drag " : "selection drag ") + std::to_string(x0) +
                      "," + std::to_string(y0) + " to " + std::to_string(x1) + "," +
                      std::to_string(y1));
                SendMessageW(view_hwnd, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN,
                             right ? MK_RBUTTON : MK_LBUTTON, MAKELPARAM(x0, y0));
                SendMessageW(view_hwnd, WM_MOUSEMOVE, right ? MK_RBUTTON : MK_LBUTTON,
                             MAKELPARAM(x1, y1));
                SendMessageW(view_hwnd, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, MAKELPARAM(x1, y1));
            } else if (kind < 98) {
                begin("close");
                command(app, IDM_CLOSE);
            } else {
                begin("wait");
                pump(100);
            }
            note("  pump");
            pump(0);
            log.push_back(what);
            if (log.size() > 20) log.erase(log.begin());
            SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step) + ": " +
                         what);
            expect_consistent(app);
            if (HasFatalFailure() || HasFailure()) {
                for (const auto& line : log)
                    std::fprintf(stderr, "  %s\n", line.c_str());
                break;
            }
            // Fonts, brushes and dialog resources made once on first use are in by then.
            if (step == warm_up) {
                note("  measure");
                start = peak = measure();
            }
            if (step > warm_up && step % 25 == 0) {
                note("  measure");
                const Resources now = measure();
                peak.gdi = std::max(peak.gdi, now.gdi);
                peak.user = std::max(peak.user, now.user);
                peak.private_bytes = std::max(peak.private_bytes, now.private_bytes);
            }
        }
        note("end");
        app.doc.undo_stack.wait_idle();
        command(app, IDM_CLOSE);
        pump(50);
        note("  measure");
        const Resources end = measure();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::printf(
            "soak: seed %llu, %d steps in %.1f s; GDI %u -> %u (peak %u), USER %u -> %u "
            "(peak %u); private MB %.1f -> %.1f (peak %.1f)\n",
            static_cast<unsigned long long>(seed), steps, seconds, start.gdi, end.gdi, peak.gdi,
            start.user, end.user, peak.user, start.private_bytes / 1e6, end.private_bytes / 1e6,
            peak.private_bytes / 1e6);
        // A document is still shown at the start mark and none at the end: fewer objects then.
        EXPECT_LE(end.gdi, start.gdi + 30);
        EXPECT_LE(end.user, start.user + 10);
        EXPECT_LE(end.private_bytes, start.private_bytes + (size_t{150} << 20));
        EXPECT_LE(peak.private_bytes, size_t{1} << 30);
    }
    KillTimer(nullptr, driver);
    if (step_log()) std::fclose(std::exchange(step_log(), nullptr));
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
