// The palette editor dialog: wires the grid, the two texts, the buttons and the main window's
// pick timer to the palette rules of core/palette_editor.
#include "app/dialogs/dialog_palette.h"

#include <windowsx.h>

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "app/app.h"
#include "app/dialogs/modal_dialog.h"
#include "app/platform/utils.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "app/view/image.h"
#include "core/adjust/palette_editor.h"
#include "core/document/state.h"
#include "imaging/error.h"
#include "winapp/scoped.h"
#include "winapp/themes.h"

namespace dialogs::palette {
namespace {

// The template's controls without names.
constexpr int IDC_GRID = 1781;
constexpr int IDC_INDEX_TEXT = 1779;
constexpr int IDC_VALUE_TEXT = 1780;
constexpr UINT_PTR GRID_SUBCLASS_ID = 1;
constexpr UINT PICK_INTERVAL_MS = 200;
constexpr COLORREF SELECTION_COLOR = 0x0000FF;
// The template's margin, in dialog units.
constexpr int MARGIN_DLU = 7;

core::Rect to_rect(const RECT& r) {
    return core::Rect::from_edges(r.left, r.top, r.right, r.bottom);
}

// A control's rectangle in its dialog's client coordinates.
RECT child_rect(HWND dialog, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void set_child(HWND child, int x, int y, int width, int height) {
    SetWindowPos(child, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// `width` nested one-pixel frames from `r` inwards.
void frame(HDC dc, RECT r, int width, HBRUSH brush) {
    for (int i = 0; i < width; ++i) {
        FrameRect(dc, &r, brush);
        InflateRect(&r, -1, -1);
    }
}

class Editor {
  public:
    explicit Editor(App& main)
        : main_(main),
          working_(main.doc.img->copy()),
          edit_(core::start_palette_edit(*main.doc.img)),
          can_mark_(core::can_mark_transparent(*main.doc.img)) {}

    INT_PTR run() {
        take_view_rect();
        const UINT_PTR timer = main_.create_timer([this] { pick(); }, PICK_INTERVAL_MS);
        // The timer must not outlive this editor, whatever way the dialog ends.
        struct TimerGuard {
            App& main;
            UINT_PTR id;
            ~TimerGuard() { main.kill_timer(id); }
        } guard{main_, timer};
        return run_modal_dialog(main_, IDD_DLG_PALETTE_ENTRIES,
                                [this](HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
                                    return handle(hwnd, msg, wparam, lparam);
                                });
    }

  private:
    std::optional<INT_PTR> handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
        switch (msg) {
            case WM_INITDIALOG:
                return on_init(hwnd);
            case WM_LBUTTONDOWN:
                select(hit(lparam));
                return TRUE;
            case WM_LBUTTONDBLCLK:
                change_colour(hit(lparam));
                return TRUE;
            case WM_RBUTTONDOWN:
                mark(hit(lparam));
                return TRUE;
            case WM_COMMAND:
                switch (LOWORD(wparam)) {
                    case IDC_BTN_APPLY:
                        apply();
                        return TRUE;
                    case IDOK:
                        confirm();
                        return TRUE;
                    case IDCANCEL:
                        cancel();
                        return TRUE;
                }
                break;
        }
        return std::nullopt;
    }

    INT_PTR on_init(HWND hwnd) {
        dialog_ = hwnd;
        open_ = true;
        grid_ = GetDlgItem(hwnd, IDC_GRID);
        index_text_ = GetDlgItem(hwnd, IDC_INDEX_TEXT);
        value_text_ = GetDlgItem(hwnd, IDC_VALUE_TEXT);
        SetWindowSubclass(grid_, grid_proc, GRID_SUBCLASS_ID, reinterpret_cast<DWORD_PTR>(this));
        fit_to_grid();
        // The picture stays in sight for picking.
        place_beside_main(main_, dialog_);
        SetFocus(GetDlgItem(hwnd, IDOK));
        return FALSE;  // focus set here
    }

    // The grid control gets exactly the pixels its rows need (the swatches are measured in
    // pixels, the template in dialog units), with the swatches on the template's margins and
    // the selection frames reaching into them; the texts, the buttons and the dialog follow.
    void fit_to_grid() {
        RECT margin{MARGIN_DLU, MARGIN_DLU, 0, 0};
        MapDialogRect(dialog_, &margin);
        const int mx = margin.left;
        const int my = margin.top;
        const int pad = core::PALETTE_GRID_MARGIN;
        const core::Size grid = core::palette_grid_size(count());
        set_child(grid_, mx - pad, my - pad, grid.width, grid.height);

        const RECT index = child_rect(dialog_, index_text_);
        const RECT value = child_rect(dialog_, value_text_);
        const RECT apply = child_rect(dialog_, GetDlgItem(dialog_, IDC_BTN_APPLY));
        const RECT cancel = child_rect(dialog_, GetDlgItem(dialog_, IDCANCEL));
        const int width = std::max(grid.width - 2 * pad, int(cancel.right - apply.left)) + 2 * mx;
        const int text_top = my + grid.height - 2 * pad + my;
        set_child(index_text_, index.left, text_top, index.right - index.left,
                  index.bottom - index.top);
        set_child(value_text_, value.left, text_top, width - mx - value.left,
                  value.bottom - value.top);
        const int button_top = text_top + (index.bottom - index.top) + my;
        const int shift = width - mx - cancel.right;
        for (int id : {IDC_BTN_APPLY, IDOK, IDCANCEL}) {
            HWND button = GetDlgItem(dialog_, id);
            const RECT r = child_rect(dialog_, button);
            set_child(button, r.left + shift, button_top, r.right - r.left, r.bottom - r.top);
        }

        RECT frame{0, 0, width, button_top + (cancel.bottom - cancel.top) + my};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(dialog_, GWL_EXSTYLE)));
        SetWindowPos(dialog_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The screen rectangle of the canvas's bitmap view, and the part of it the canvas shows.
    void take_view_rect() {
        RECT view{};
        GetWindowRect(main_.canvas->static_->hwnd, &view);
        RECT canvas{};
        GetClientRect(main_.canvas->hwnd, &canvas);
        MapWindowPoints(main_.canvas->hwnd, nullptr, reinterpret_cast<POINT*>(&canvas), 2);
        RECT visible{};
        IntersectRect(&visible, &view, &canvas);
        view_ = to_rect(view);
        visible_ = to_rect(visible);
    }

    uint32_t bg_color() const {
        return static_cast<uint32_t>(core::state_int(main_.state, core::STATE_BG_COLOR));
    }
    int count() const { return static_cast<int>(edit_.palette.size()); }

    // The entry under a point of the dialog's client area, or -1.
    int hit(LPARAM lparam) const {
        POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        MapWindowPoints(dialog_, grid_, &p, 1);
        return core::swatch_at({p.x, p.y}, count());
    }

    void redraw_grid() {
        RedrawWindow(grid_, nullptr, nullptr,
                     RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    }

    void show_texts() {
        SetWindowTextW(index_text_, to_wide(core::palette_index_text(idx_selected_)).c_str());
        SetWindowTextW(
            value_text_,
            to_wide(core::palette_value_text(edit_.palette[static_cast<size_t>(idx_selected_)]))
                .c_str());
    }

    void select(int index) {
        if (index < 0 || index == idx_selected_) return;
        idx_selected_ = index;
        redraw_grid();
        show_texts();
    }

    void change_colour(int index) {
        if (index < 0) return;
        uint32_t& entry = edit_.palette[static_cast<size_t>(index)];
        const std::optional<COLORREF> colour = main_.show_color_dialog(entry);
        if (!colour || *colour == entry) return;
        entry = *colour;
        redraw_grid();
        // The double click selected the entry first; its value text must not go stale.
        if (index == idx_selected_) show_texts();
    }

    void mark(int index) {
        if (index < 0 || !can_mark_) return;
        core::toggle_transparent(edit_, index);
        redraw_grid();
    }

    // The pick timer: the right mouse button held over the image selects the entry of the
    // pixel under the cursor.
    void pick() {
        if (!open_ || !main_.doc.img || !(GetAsyncKeyState(VK_RBUTTON) & 0x8000)) return;
        POINT cursor{};
        GetCursorPos(&cursor);
        RECT dialog{};
        GetWindowRect(dialog_, &dialog);
        const imaging::Image& img = *main_.doc.img;
        const std::optional<core::Point> pixel =
            core::picked_pixel({cursor.x, cursor.y}, view_, visible_, to_rect(dialog),
                               main_.canvas->zoom(), {img.width(), img.height()});
        if (!pixel) return;
        const int index = core::palette_index_at(img, *pixel);
        if (index >= 0 && index < count()) select(index);
    }

    void apply() {
        working_.set_palette(core::preview_palette(edit_, bg_color()));
        main_.canvas->update_hbitmap(image_to_hbitmap(working_));
        previewed_ = true;
    }

    void confirm() {
        core::confirm_palette_edit(working_, edit_, bg_color());
        // A copy: should the document refuse it (no memory for it or its bitmap, told in the
        // status bar), the dialog stays open with its work. The job owns its copy.
        const imaging::Image& document = *main_.doc.img;
        if (!core::edit_in_background(document.width(), document.height())) {
            if (main_.run_edit([this](const imaging::Image&) { return working_.copy(); })) end(1);
            return;
        }
        // On the worker the job has a copy of its own, made here: the dialog's work goes with
        // the dialog.
        std::shared_ptr<const imaging::Image> result;
        try {
            result = std::make_shared<const imaging::Image>(working_.copy());
        } catch (const std::bad_alloc&) {
            main_.statusbar->set_text(NOT_ENOUGH_MEMORY, 0);
            return;
        } catch (const imaging::Error& e) {
            main_.statusbar->set_text(to_wide(e.what()), 0);
            return;
        }
        if (main_.run_edit([result](const imaging::Image&) { return result->copy(); })) end(1);
    }

    void cancel() {
        if (previewed_) main_.canvas->update_hbitmap(image_to_hbitmap(*main_.doc.img));
        end(0);
    }

    // The dialog stays until the modal loop returns; the pick timer may tick until then.
    void end(INT_PTR result) {
        open_ = false;
        EndDialog(dialog_, result);
    }

    static LRESULT CALLBACK grid_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam,
                                      UINT_PTR id, DWORD_PTR data) {
        auto* editor = reinterpret_cast<Editor*>(data);
        switch (msg) {
            case WM_PAINT:
                editor->paint(hwnd);
                return 0;
            case WM_ERASEBKGND:
                return 1;  // the paint covers every pixel
            case WM_NCDESTROY:
                RemoveWindowSubclass(hwnd, grid_proc, id);
                break;
        }
        return DefSubclassProc(hwnd, msg, wparam, lparam);
    }

    // The grid is drawn whole into a memory bitmap: background, the selection frame, the
    // swatches and the transparent entry's nested frames.
    void paint(HWND hwnd) {
        winapp::ScopedPaint paint(hwnd);
        RECT client;
        GetClientRect(hwnd, &client);
        winapp::ScopedMemoryDC memory(paint.dc());
        winapp::ScopedBitmap bitmap(
            CreateCompatibleBitmap(paint.dc(), client.right, client.bottom));
        winapp::ScopedSelect select(memory.get(), bitmap.get());
        HDC dc = memory.get();
        const bool dark = main_.is_dark;
        // The background fill also erases the frame of the entry selected before.
        FillRect(dc, &client, dark ? DARK_BG_BRUSH : GetSysColorBrush(COLOR_3DFACE));
        HBRUSH dc_brush = static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
        HBRUSH first = static_cast<HBRUSH>(GetStockObject(dark ? WHITE_BRUSH : BLACK_BRUSH));
        HBRUSH second = static_cast<HBRUSH>(GetStockObject(dark ? BLACK_BRUSH : WHITE_BRUSH));
        for (int i = 0; i < count(); ++i) {
            const core::Point at = core::swatch_corner(i);
            if (i == idx_selected_) {
                SetDCBrushColor(dc, SELECTION_COLOR);
                frame(dc, {at.x - 3, at.y - 3, at.x + 19, at.y + 19}, 2, dc_brush);
            }
            RECT swatch{at.x, at.y, at.x + core::PALETTE_SWATCH_SIZE,
                        at.y + core::PALETTE_SWATCH_SIZE};
            SetDCBrushColor(dc, edit_.palette[static_cast<size_t>(i)]);
            FillRect(dc, &swatch, dc_brush);
            if (i == edit_.trans) {
                for (int ring = 0; ring < 4; ++ring) {
                    FrameRect(dc, &swatch, ring % 2 == 0 ? first : second);
                    InflateRect(&swatch, -1, -1);
                }
            }
        }
        BitBlt(paint.dc(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    }

    App& main_;
    imaging::Image working_;
    core::PaletteEdit edit_;
    const bool can_mark_;
    HWND dialog_ = nullptr;
    HWND grid_ = nullptr;
    HWND index_text_ = nullptr;
    HWND value_text_ = nullptr;
    int idx_selected_ = -1;
    core::Rect view_;
    core::Rect visible_;
    bool previewed_ = false;
    bool open_ = false;
};

}  // namespace

INT_PTR show(App& main) {
    if (!main.doc.img) return 0;
    Editor editor(main);
    return editor.run();
}

}  // namespace dialogs::palette
