// StatusBar: the common status bar control with parts laid out from the right edge (the
// left part takes the rest) and a dark appearance painted by the wrapper itself.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <optional>
#include <string>
#include <vector>

#include "winapp/controls/control.h"
#include "winapp/window.h"

namespace winapp {

// The layout of SB_GETBORDERS.
struct BORDERINFO {
    int horizontal;
    int vertical;
    int between;
};

class StatusBar : public Window {
  public:
    // The parent is required; the bar places and sizes itself.
    struct Params : ControlParams {
        std::vector<int> parts;
        bool right_aligned = false;
    };

    explicit StatusBar(Params params);

    std::vector<int> parts;
    bool parts_right_aligned = false;
    int height = 0;

    // Right-aligned: parts[i] is the width of part i for i >= 1, part 0 takes the rest.
    // Left-aligned: parts[i] is the right edge of part i; the last part runs to the end.
    void set_parts(const std::vector<int>& new_parts = {}, bool right_aligned = false);
    // Sets a part's text. A right-aligned part (not part 0) too narrow for it grows to fit,
    // so that no status text is ever cut; it keeps that width until the parts are set again.
    void set_text(const std::wstring& text = L"", int part = 0);
    // `pixels` at 96 DPI as pixels at the DPI of the bar's monitor.
    int scale_for_dpi(int pixels) const;
    // The width a part needs for `text`: the text in the bar's font plus the part's margins.
    int text_width(const std::wstring& text) const;
    void set_icon(HICON icon, int part = 0);
    void right_align_parts(int width);
    void update_size(int width);
    void apply_theme(bool dark) override;

    // The right edges a right-aligned layout gives on a bar `width` pixels wide.
    static std::vector<int> right_aligned_edges(const std::vector<int>& parts, int width);

  private:
    void send_parts(const std::vector<int>& edges);
    std::optional<LRESULT> _on_WM_PAINT(HWND hwnd, WPARAM wparam, LPARAM lparam);
    HFONT paint_font_ = nullptr;
    // The texts set since the parts were, by part: setting one again changes nothing, and
    // measuring and sending it costs a few milliseconds under Wine.
    std::vector<std::optional<std::wstring>> texts_;
};

}  // namespace winapp
