// Colour balance: one slider per colour channel (0..200, 100 in the middle) pulling that
// channel toward black (left half) or white (right half), the live preview that recomputes only
// the moved channel, and the balance of a whole document of any mode.
#pragma once

#include <array>
#include <string>

#include "core/adjust/adjust_preview.h"
#include "imaging/image.h"
#include "imaging/ops/point.h"

namespace core {

inline constexpr int BALANCE_SLIDER_MAX = 200;
inline constexpr int BALANCE_SLIDER_MIDDLE = 100;

// Slider positions of red, green and blue.
using BalancePositions = std::array<int, 3>;

// The mapping of one channel for a slider at `s` (clamped to 0..200): c x s / 100 up to the
// middle, 255 - (255 - c) x (200 - s) / 100 above it; 0 gives black, 200 white.
imaging::Lut balance_lut(int s);

// The text beside a slider: s - 100 ("-100".."100").
std::wstring balance_text(int s);

// What the balance works on: the document in 'RGB', alpha kept aside for 'RGBA', 'LA', 'PA'.
AdjustSource color_balance_source(const imaging::Image& document);

// The preview of a balance: its three channels as they are and as currently mapped; moving one
// slider maps that channel only.
class BalancePreview {
  public:
    explicit BalancePreview(AdjustPreview preview);

    // Channel 0, 1 or 2 (red, green, blue) mapped with the slider at `s`.
    void set(int channel, int s);
    // Every channel unmapped again.
    void reset();
    // The three current channels (with the alpha, if any) as one picture.
    imaging::Image image() const;

  private:
    std::optional<imaging::Image> alpha_;
    std::array<imaging::Image, 3> channels_;
    std::array<imaging::Image, 3> current_;
};

// The document balanced, in a form that suits its mode: 'CMYK' stays 'CMYK', 'RGBA' and 'LA'
// become 'RGBA' and 'PA' stays 'PA' with their alpha bit for bit, '1', 'L' and 'P' become 'P'
// with an adaptive palette, 'RGB' stays 'RGB'.
imaging::Image apply_color_balance(const imaging::Image& document, const BalancePositions& s);

}  // namespace core
