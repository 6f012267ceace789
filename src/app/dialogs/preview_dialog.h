// What the adjustment dialogs with a live preview share: the preview canvas inside the dialog,
// the slider notifications, and moving controls when the dialog is sized.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "imaging/image.h"

class App;
class Canvas;
namespace winapp {
class Window;
}

namespace dialogs {

// Smallest outer size of a resizable preview dialog, in pixels.
inline constexpr int PREVIEW_DIALOG_MIN_SIZE = 340;

// The dialog's own canvas, with the main window's background and theme. It lives as long as
// the dialog's run and outlives the dialog window: the window goes first, in DialogBox.
class PreviewPane {
  public:
    PreviewPane(App& main, HWND dialog);
    ~PreviewPane();
    PreviewPane(const PreviewPane&) = delete;
    PreviewPane& operator=(const PreviewPane&) = delete;

    void move(int x, int y, int width, int height);
    // The first picture, zoomed to fit; every later one keeps zoom and scroll.
    void show_first(const imaging::Image& image);
    void show(const imaging::Image& image);

    Canvas& canvas() { return *canvas_; }

  private:
    std::unique_ptr<winapp::Window> dialog_;
    std::unique_ptr<Canvas> canvas_;
};

// WM_SIZE and WM_GETMINMAXINFO of a resizable preview dialog: `layout(width, height)` for a
// new client size, and the smallest outer size kept. Nothing for other messages.
template <class Layout>
std::optional<INT_PTR> handle_preview_sizing(UINT msg, LPARAM lparam, Layout&& layout) {
    if (msg == WM_SIZE) {
        layout(static_cast<int>(LOWORD(lparam)), static_cast<int>(HIWORD(lparam)));
        return TRUE;
    }
    if (msg == WM_GETMINMAXINFO) {
        reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {PREVIEW_DIALOG_MIN_SIZE,
                                                                 PREVIEW_DIALOG_MIN_SIZE};
        return TRUE;
    }
    return std::nullopt;
}

// The position a slider notification (WM_HSCROLL's low word) stands for: nothing for the end of
// a drag; for a click in the channel (a page request while the left button is down) the point
// under the mouse, to which the slider is set; else (a key, Page Up and Down included, or a
// drag) the slider's position.
std::optional<int> slider_notification_pos(HWND slider, int code, int max);

// Moves a dialog control, keeping its size unless one is given.
void move_item(HWND dialog, int id, int x, int y, int width = 0, int height = 0);

// After a new layout: the whole dialog painted again, frame and children included.
void redraw_dialog(HWND dialog);

}  // namespace dialogs
