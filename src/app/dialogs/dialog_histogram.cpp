// The histogram dialog: the counts come from core::HistogramSource; here the radio buttons are
// set up by mode and the bars are drawn.
#include "app/dialogs/dialog_histogram.h"

#include <array>

#include "app/app.h"
#include "app/dialogs/modal_dialog.h"
#include "app/resources.h"
#include "core/adjust/histogram.h"
#include "winapp/themes.h"

namespace dialogs::histogram {
namespace {

constexpr int MARGIN = 12;
// Chart area in client pixels: 256 values on a 2-pixel pitch, bars up to 200 pixels.
constexpr RECT CHART{MARGIN, 24, MARGIN + 512, 244};
constexpr int BASELINE = 243;

// The radio buttons in core::HistogramChannel order.
constexpr std::array<int, 5> RADIOS{IDC_HIST_RBN_GRAY, IDC_HIST_RBN_R, IDC_HIST_RBN_G,
                                    IDC_HIST_RBN_B, IDC_HIST_RBN_A};

// The caption of a button and, in the dark appearance, of the static child that shows it.
void set_caption(HWND dialog, int id, std::wstring_view text) {
    HWND button = GetDlgItem(dialog, id);
    const std::wstring caption(text);
    SetWindowTextW(button, caption.c_str());
    for (HWND child = GetWindow(button, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SetWindowTextW(child, caption.c_str());
}

void enable(HWND dialog, int id, bool enabled) {
    HWND button = GetDlgItem(dialog, id);
    EnableWindow(button, enabled);
    for (HWND child = GetWindow(button, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        EnableWindow(child, enabled);
}

class Dialog {
  public:
    Dialog(App& main, const imaging::Image& image)
        : main_(main), source_(image), mode_(image.mode()) {}

    void init(HWND dialog) {
        SetWindowPos(dialog, nullptr, 0, 0, 2 * MARGIN + 512 + 16, MARGIN + 310,
                     SWP_NOMOVE | SWP_NOZORDER);
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        SetWindowPos(cancel, nullptr, MARGIN + 514 - 90, 251, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // The chart is laid out in pixels, the template in dialog units: the radio row is put
        // on the button's line, below the chart whatever the font makes of the units.
        RECT button{};
        GetWindowRect(cancel, &button);
        const int middle = 251 + (button.bottom - button.top) / 2;
        for (int id : RADIOS) {
            HWND radio = GetDlgItem(dialog, id);
            RECT rc{};
            GetWindowRect(radio, &rc);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rc), 2);
            SetWindowPos(radio, nullptr, rc.left, middle - (rc.bottom - rc.top) / 2, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER);
        }
        CheckDlgButton(dialog, IDC_HIST_RBN_GRAY, BST_CHECKED);
        const core::HistogramChoices choices = core::histogram_choices(mode_);
        for (size_t i = 0; i < 4; ++i) {
            enable(dialog, RADIOS[i + 1], i < 3 ? choices.colours : choices.fourth);
            if (choices.captions[i]) set_caption(dialog, RADIOS[i + 1], *choices.captions[i]);
        }
        choose(core::HistogramChannel::Gray);
    }

    void choose(core::HistogramChannel channel) {
        bars_ = core::histogram_bars(source_.counts(channel));
    }

    void paint(HWND dialog) const {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        const bool dark = main_.is_dark;
        RECT area = CHART;
        FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(dark ? BLACK_BRUSH : WHITE_BRUSH)));
        InflateRect(&area, 1, 1);
        FrameRect(dc, &area, dark ? DARK_BORDER_BRUSH : BORDER_BRUSH);
        HGDIOBJ old = SelectObject(dc, GetStockObject(dark ? WHITE_PEN : BLACK_PEN));
        for (int v = 0; v < 256; ++v) {
            const int h = bars_[static_cast<size_t>(v)];
            if (h <= 0) continue;
            MoveToEx(dc, MARGIN + 2 * v, BASELINE, nullptr);
            LineTo(dc, MARGIN + 2 * v, BASELINE - h);
        }
        SelectObject(dc, old);
        EndPaint(dialog, &ps);
    }

  private:
    App& main_;
    core::HistogramSource source_;
    imaging::Mode mode_;
    core::HistogramBars bars_{};
};

}  // namespace

void show(App& main) {
    if (!main.doc.img) return;
    // The document stays as it is while the dialog is up: it is only read.
    const imaging::ImagePtr image = main.doc.img;
    Dialog state(main, *image);
    run_modal_dialog(main, IDD_DLG_HISTOGRAM,
                     [&](HWND dialog, UINT msg, WPARAM wparam, LPARAM) -> std::optional<INT_PTR> {
                         switch (msg) {
                             case WM_INITDIALOG:
                                 state.init(dialog);
                                 return std::nullopt;
                             case WM_PAINT:
                                 state.paint(dialog);
                                 return FALSE;
                             case WM_COMMAND:
                                 break;
                             default:
                                 return std::nullopt;
                         }
                         if (LOWORD(wparam) == IDCANCEL) {
                             EndDialog(dialog, 0);
                             return TRUE;
                         }
                         if (HIWORD(wparam) != BN_CLICKED) return std::nullopt;
                         for (size_t i = 0; i < RADIOS.size(); ++i) {
                             if (LOWORD(wparam) != RADIOS[i]) continue;
                             state.choose(static_cast<core::HistogramChannel>(i));
                             RedrawWindow(dialog, nullptr, nullptr,
                                          RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
                             return TRUE;
                         }
                         return std::nullopt;
                     });
}

}  // namespace dialogs::histogram
