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

class Control : public Window {
  public:
    ~Control() override;
    // Takes the colour answer back from the parent, then the base behaviour.
    void destroy_window() override;

  protected:
    // Answers a colour request given its device context.
    using ColorAnswer = std::function<std::optional<LRESULT>(HDC)>;

    explicit Control(const Window::Params& params) : Window(params) {}

    // The window of a wrapper's Params, whose fields carry the base's names (the control
    // identifier is `id`); the title and the window to wrap come from the wrappers that have them.
    template <class P>
    static Window::Params control_params(const wchar_t* window_class, const P& p,
                                         std::optional<std::wstring> title = {},
                                         HWND wrap_hwnd = nullptr) {
        Window::Params w;
        w.window_class = window_class;
        w.style = p.style;
        w.ex_style = p.ex_style;
        w.left = p.left;
        w.top = p.top;
        w.width = p.width;
        w.height = p.height;
        w.window_title = std::move(title);
        w.parent_window = p.parent_window;
        w.wrap_hwnd = wrap_hwnd;
        w.hmenu = p.id;
        return w;
    }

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
