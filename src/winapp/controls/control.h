// Control: what the themed control wrappers share: the window made from their parameters,
// the light or dark visual theme, and a colour answer for the control's own window that is
// registered on the parent window object and taken back with the control.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "winapp/window.h"

namespace winapp {

// What the Params of every control wrapper hold: the window's parent, styles, place, title and
// control identifier. A wrapper's Params derives from it, adding its own fields after these, so
// that `{parent, style, ex_style, left, top, width, height, title}` fills them in this order. A
// wrapper whose defaults differ has a constructor with the same parameters in the same order.
struct ControlParams {
    Window* parent_window = nullptr;
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD ex_style = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::optional<std::wstring> window_title;
    HWND wrap_hwnd = nullptr;  // stand for this existing control instead of creating one
    HMENU id = nullptr;

    // The window of `window_class` these fields describe.
    Window::Params window(const wchar_t* window_class) const;
};

class Control : public Window {
  public:
    ~Control() override;
    // Takes the colour answer back from the parent, then the base behaviour.
    void destroy_window() override;

  protected:
    // Answers a colour request given its device context.
    using ColorAnswer = std::function<std::optional<LRESULT>(HDC)>;

    explicit Control(const Window::Params& params) : Window(params) {}

    // Registers `answer` on the parent for the `request` (a WM_CTLCOLOR* message) that is about
    // this control's own window, in place of an earlier registration; requests about other
    // windows pass on.
    void answer_color_request(UINT request, ColorAnswer answer);
    void release_color_request();
    void set_visual_theme(bool dark);
    // The base theme pass and the visual theme; the colour answer is registered while dark
    // and taken back while light.
    void apply_control_theme(bool dark, UINT request, ColorAnswer dark_answer);

  private:
    UINT color_request_ = 0;
    CallbackId color_callback_ = 0;
};

}  // namespace winapp
