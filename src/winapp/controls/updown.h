// UpDown: the up-down (spin) control with its buddy window and 16/32-bit range and position.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <utility>

#include "winapp/controls/control.h"

namespace winapp {

// The layout of UDN_DELTAPOS's record.
using NMUPDOWN_ = ::NMUPDOWN;

class UpDown : public Control {
  public:
    struct Params : ControlParams {};

    explicit UpDown(const Params& params);

    LRESULT get_range() const;
    void set_range(int low, int high);
    std::pair<int, int> get_range32() const;
    void set_range32(int low, int high);
    LRESULT get_pos() const;
    void set_pos(int pos);
    LRESULT get_pos32() const;
    void set_pos32(int pos);
    HWND get_buddy() const;
    void set_buddy(Window& buddy);

    void set_window_pos(int x = 0, int y = 0, int width = 0, int height = 0,
                        HWND insert_after = nullptr, UINT flags = 0) override;
    RECT get_window_rect() const override;
    // Sets the visual theme only: the buddy edit keeps its own colours.
    void apply_theme(bool dark) override;
    void destroy_window() override;

    // The colour answer for the buddy edit in dark mode (not registered by apply_theme).
    std::optional<LRESULT> on_buddy_ctlcolor(HWND hwnd, WPARAM wparam, LPARAM lparam) const;

  private:
    HWND buddy_ = nullptr;
    bool theme_dark_ = false;
};

}  // namespace winapp
