// The gradation curve dialog: the points, the spline and the table come from
// core::gradation_curve; here the curve area is drawn, the mouse is read and the preview is
// handed to the main canvas.
#include "app/dialogs/dialog_gradation_curve.h"

#include <windowsx.h>

#include <cmath>
#include <memory>
#include <optional>

#include "app/app.h"
#include "app/dialogs/modal_dialog.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "app/view/image.h"
#include "core/adjust/gradation_curve.h"
#include "core/view/display_bitmap.h"
#include "winapp/scoped.h"
#include "winapp/themes.h"

namespace dialogs::gradation_curve {
namespace {

constexpr int MARGIN = 12;
// The curve area in client pixels: x grows to the right, y upward from its bottom edge.
constexpr RECT AREA{MARGIN, 34, MARGIN + 256, 34 + 256};
constexpr int BUTTON_WIDTH = 75;

// The preview bitmap of the curve on `input`: for 'RGB' and 'L' written straight into the
// bitmap's memory, with no intermediate image.
DisplayBitmap preview_bitmap(const imaging::Image& input, const imaging::Lut& table, int channel) {
    const size_t stride = core::display_stride(input.width());
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = input.width();
    bmi.bmiHeader.biHeight = -input.height();
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    winapp::ScopedBitmap bitmap(
        core::curve_writes_display(input)
            ? CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0)
            : nullptr);
    if (bitmap && bits &&
        core::write_curve_display_rows(input, table, channel, static_cast<uint8_t*>(bits),
                                       stride)) {
        GdiFlush();
        return DisplayBitmap{std::move(bitmap), RowOrder::top_down};
    }
    return image_to_hbitmap(core::apply_curve(input, table, channel));
}

bool inside(int px, int py) {
    return px >= AREA.left && px < AREA.right && py > AREA.top && py <= AREA.bottom;
}

class Dialog {
  public:
    explicit Dialog(App& main)
        : main_(main),
          document_(main.doc.img),
          conversion_(core::curve_working_input(*document_)),
          spline_(points_.points()) {}
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    void init(HWND dialog) {
        dialog_ = dialog;
        grid_pen_.reset(CreatePen(
            PS_SOLID, 1, main_.is_dark ? winapp::DARK_BORDER_COLOR : winapp::BORDER_COLOR));
        const int height = MARGIN + 256 + 100 + 20;
        SetWindowPos(dialog, nullptr, 0, 0, 2 * MARGIN + 256 + 16, height,
                     SWP_NOMOVE | SWP_NOZORDER);
        place(IDC_BTN_RESET, MARGIN, height - 70);
        place(IDOK, MARGIN + 256 - 150 - 3, height - 70);
        place(IDCANCEL, MARGIN + 256 - 75 + 2, height - 70);
        // The preview is the main window's canvas: the dialog must not hide it.
        place_beside_main(main_, dialog);
        HWND combo = GetDlgItem(dialog, IDC_GRADATION_COMBO_CHANNEL);
        const std::vector<std::wstring> names = core::curve_channel_names(input().mode());
        for (const std::wstring& name : names)
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        if (names.empty())
            EnableWindow(combo, FALSE);
        else
            SendMessageW(combo, CB_SETCURSEL, 0, 0);
    }

    void paint() const {
        winapp::ScopedPaint painting(dialog_);
        HDC dc = painting.dc();
        const bool dark = main_.is_dark;
        RECT area = AREA;
        FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(dark ? BLACK_BRUSH : WHITE_BRUSH)));
        InflateRect(&area, 1, 1);
        FrameRect(dc, &area, dark ? DARK_BORDER_BRUSH : BORDER_BRUSH);
        {
            winapp::ScopedSelect pen(dc, grid_pen_.get());
            for (int i = 1; i < 4; ++i) {
                MoveToEx(dc, AREA.left + 64 * i, AREA.top, nullptr);
                LineTo(dc, AREA.left + 64 * i, AREA.bottom);
                MoveToEx(dc, AREA.left, AREA.top + 64 * i, nullptr);
                LineTo(dc, AREA.right, AREA.top + 64 * i);
            }
        }
        const COLORREF dot = dark ? RGB(255, 255, 255) : RGB(0, 0, 0);
        for (const auto& [sx, sy] : samples_) {
            const int x = std::clamp(static_cast<int>(std::nearbyint(sx)), 0, 255);
            const int y = std::clamp(static_cast<int>(std::nearbyint(sy)), 0, 255);
            SetPixel(dc, AREA.left + x, AREA.bottom - y - 1, dot);
        }
        HBRUSH square = static_cast<HBRUSH>(GetStockObject(dark ? WHITE_BRUSH : BLACK_BRUSH));
        const auto& points = points_.points();
        for (size_t i = 1; i + 1 < points.size(); ++i) {
            const int px = AREA.left + points[i].x;
            const int py = AREA.bottom - points[i].y;
            const RECT r{px - 2, py - 3, px + 3, py + 2};
            FillRect(dc, &r, square);
        }
    }

    void left_down(int px, int py) {
        if (!inside(px, py)) return;
        index_ = points_.press(px - AREA.left, AREA.bottom - py);
        rebuild();
        SetCapture(dialog_);
        down_ = true;
    }

    void mouse_move(int px, int py) {
        if (!down_ || !inside(px, py)) return;
        points_.drag(index_, px - AREA.left, AREA.bottom - py);
        rebuild();
    }

    void left_up(int px, int py) {
        if (!down_) return;
        down_ = false;
        ReleaseCapture();
        if (inside(px, py)) preview();
    }

    void right_down(int px, int py) {
        if (!inside(px, py) || !points_.remove_near(px - AREA.left)) return;
        rebuild();
        preview();
    }

    void choose_channel(int entry) { channel_ = entry < 0 ? 0 : entry; }

    void reset() {
        points_.reset();
        rebuild();
        applied_.reset();
        show(input());
    }

    // True when the curve became the document, or is becoming it on the worker (a large
    // picture). A failure on the window's thread (no memory for the result) is told in the
    // status bar, and the dialog stays open with its curve.
    bool confirm() {
        // The worker works from the document alone: the working input is made again there.
        return main_.run_edit([applied = applied_](const imaging::Image& document) {
            std::optional<imaging::Image> conversion = core::curve_working_input(document);
            const imaging::Image& input = conversion ? *conversion : document;
            imaging::Image result = applied
                                        ? core::apply_curve(input, applied->table, applied->channel)
                                    : conversion ? std::move(*conversion)
                                                 : document.copy();
            return core::curve_result_for_document(std::move(result), document.mode());
        });
    }

    void cancel() { show(*document_); }

  private:
    const imaging::Image& input() const { return conversion_ ? *conversion_ : *document_; }

    void place(int id, int x, int y) {
        HWND button = GetDlgItem(dialog_, id);
        RECT rc{};
        GetWindowRect(button, &rc);
        SetWindowPos(button, nullptr, x, y, BUTTON_WIDTH, rc.bottom - rc.top, SWP_NOZORDER);
    }

    void rebuild() {
        spline_ = core::CurveSpline(points_.points());
        samples_ = spline_.sample(core::CURVE_SAMPLE_SIZE);
        InvalidateRect(dialog_, &AREA, TRUE);
    }

    // The current curve on the unchanged working input, shown in the main canvas. The full
    // result image is made only on OK.
    void preview() {
        applied_ = Applied{core::curve_lut(spline_), channel_};
        preview_.show(applied_->table, channel_);
    }

    void show(const imaging::Image& img) { main_.canvas->update_hbitmap(image_to_hbitmap(img)); }

    App& main_;
    HWND dialog_ = nullptr;
    const imaging::ImagePtr document_;
    const std::optional<imaging::Image> conversion_;
    core::CurvePoints points_;
    core::CurveSpline spline_;
    std::vector<std::pair<double, double>> samples_ = spline_.sample(core::CURVE_SAMPLE_SIZE);
    // The table and channel of the last preview: the result OK makes the document.
    struct Applied {
        imaging::Lut table;
        int channel;
    };
    std::optional<Applied> applied_;
    CurvePreview preview_{*main_.canvas, input()};
    size_t index_ = 0;
    bool down_ = false;
    int channel_ = 0;
    winapp::ScopedPen grid_pen_;
};

}  // namespace

void CurvePreview::show(const imaging::Lut& table, int channel) {
    const bool rewritten = core::curve_writes_display(input_) &&
                           canvas_.rewrite_pixels([&](uint8_t* bits, size_t stride) {
                               core::write_curve_display_rows(input_, table, channel, bits, stride);
                           });
    if (!rewritten) canvas_.update_hbitmap(preview_bitmap(input_, table, channel));
}

void show(App& main) {
    if (!main.doc.img) return;
    Dialog state(main);
    run_modal_dialog(
        main, IDD_DLG_GRADATION_CURVE,
        [&](HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) -> std::optional<INT_PTR> {
            const int px = GET_X_LPARAM(lparam);
            const int py = GET_Y_LPARAM(lparam);
            switch (msg) {
                case WM_INITDIALOG:
                    state.init(dialog);
                    return std::nullopt;
                case WM_PAINT:
                    state.paint();
                    return FALSE;
                case WM_LBUTTONDOWN:
                    state.left_down(px, py);
                    return TRUE;
                case WM_MOUSEMOVE:
                    state.mouse_move(px, py);
                    return TRUE;
                case WM_LBUTTONUP:
                    state.left_up(px, py);
                    return TRUE;
                case WM_RBUTTONDOWN:
                    state.right_down(px, py);
                    return TRUE;
                case WM_COMMAND:
                    break;
                default:
                    return std::nullopt;
            }
            switch (LOWORD(wparam)) {
                case IDC_GRADATION_COMBO_CHANNEL:
                    if (HIWORD(wparam) != CBN_SELCHANGE) return std::nullopt;
                    state.choose_channel(static_cast<int>(SendMessageW(
                        GetDlgItem(dialog, IDC_GRADATION_COMBO_CHANNEL), CB_GETCURSEL, 0, 0)));
                    return TRUE;
                case IDC_BTN_RESET:
                    state.reset();
                    return TRUE;
                case IDOK:
                    if (state.confirm()) EndDialog(dialog, 1);
                    return TRUE;
                case IDCANCEL:
                    state.cancel();
                    EndDialog(dialog, 0);
                    return TRUE;
                default:
                    return std::nullopt;
            }
        });
}

}  // namespace dialogs::gradation_curve
