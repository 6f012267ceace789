// ToolBar: the common toolbar control built from a button description list, with a normal
// and a dark image strip swapped on theme changes, and dark painting of the bar and of its
// hot and checked buttons through the custom-draw notifications sent to the parent.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <optional>
#include <string>
#include <vector>

#include "winapp/controls/control.h"
#include "winapp/window.h"

namespace winapp {

inline constexpr COLORREF DARK_TOOLBAR_BUTTON_CHECKED_BG_COLOR = 0x383838;
inline constexpr COLORREF DARK_TOOLBAR_BUTTON_CHECKED_BORDER_COLOR = 0x646464;
inline constexpr COLORREF DARK_TOOLBAR_BUTTON_ROLLOVER_BG_COLOR = 0x454545;
inline constexpr COLORREF DARK_TOOLBAR_BUTTON_ROLLOVER_BORDER_COLOR = 0x9B9B9B;

// One entry of a toolbar description: a separator or a button.
struct ToolBarButton {
    std::wstring text;  // "-" makes a separator
    int command = 0;
    BYTE style = BTNS_BUTTON;
    BYTE state = TBSTATE_ENABLED;  // 0 creates the button disabled
    DWORD_PTR data = 0;

    static ToolBarButton separator(int command = 0) { return {L"-", command, BTNS_SEP, 0, 0}; }
    bool is_separator() const { return text == L"-"; }
};

class ToolBar : public Window {
  public:
    // The title, when not empty, becomes the window text.
    struct Params : ControlParams {
        Params() { style = WS_CHILD | WS_VISIBLE | CCS_NODIVIDER; }
        std::vector<ToolBarButton> buttons;
        HBITMAP hbitmap = nullptr;  // normal strip
        // Absent leaves the toolbar's disabled list alone; a null handle removes it.
        std::optional<HIMAGELIST> himagelist_disabled;
        HBITMAP hbitmap_dark = nullptr;  // dark strip
        std::optional<HIMAGELIST> himagelist_dark_disabled;
        int icon_size = 16;
        bool hide_text = false;
        std::optional<int> num_images;
    };

    explicit ToolBar(Params params);
    ~ToolBar() override;

    bool has_border = false;
    bool is_vertical = false;
    int height = 0;

    void check_button(int command, bool flag);
    void update_size();
    void set_indent(int pixels);
    void set_imagelist(HIMAGELIST imagelist);
    void apply_theme(bool dark) override;
    std::optional<LRESULT> on_WM_NOTIFY(HWND hwnd, WPARAM wparam, LPARAM lparam);

    HBITMAP normal_strip() const { return hbitmap_; }
    HBITMAP dark_strip() const { return hbitmap_dark_; }

  private:
    std::optional<LRESULT> _on_WM_NCPAINT(HWND hwnd, WPARAM wparam, LPARAM lparam);
    LRESULT item_prepaint(NMTBCUSTOMDRAW* cd);
    LRESULT item_postpaint(NMTBCUSTOMDRAW* cd);
    bool is_dropdown(UINT command) const;
    bool is_whole_dropdown(UINT command) const;
    void replace_strip(HBITMAP from, HBITMAP to);

    HBITMAP hbitmap_ = nullptr;
    HBITMAP hbitmap_dark_ = nullptr;
    std::optional<HIMAGELIST> himagelist_disabled_;
    std::optional<HIMAGELIST> himagelist_dark_disabled_;
    int num_images_ = 0;
    std::vector<UINT> dropdown_buttons_;
    std::vector<UINT> whole_dropdown_buttons_;
    CallbackId notify_callback_ = 0;
};

}  // namespace winapp
