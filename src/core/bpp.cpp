// The bits-per-pixel figure shown to the user.
#include "core/bpp.h"

#include "core/constants.h"

namespace core {

int get_bpp(const imaging::Image& img) {
    if (img.mode() == imaging::Mode::P) {
        switch (img.palette().size()) {
            case 2:
                return 1;
            case 16:
                return 4;
            default:
                return 8;
        }
    }
    if (std::optional<int> bpp = mode_to_bpp(img.mode())) return *bpp;
    return 8 * imaging::bytes_per_pixel(img.mode());
}

}  // namespace core
