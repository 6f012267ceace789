// Window title and status-bar texts.
#include "core/ui/status_texts.h"

#include "core/bpp.h"
#include "core/constants.h"
#include "core/rounding.h"
#include "core/view/selection_geometry.h"

namespace core {

std::string window_title(bool has_document, const std::filesystem::path& filename) {
    if (!has_document) return APP_NAME;
    if (filename.empty()) return std::string("Memory Image - ") + APP_NAME;
    const std::u8string path = filename.u8string();
    return std::string(path.begin(), path.end()) + " - " + APP_NAME;
}

std::string infos_text(const imaging::Image& img) {
    return " " + std::to_string(img.width()) + " x " + std::to_string(img.height()) + " x " +
           std::to_string(get_bpp(img)) + " BPP";
}

std::string selection_text(const Rect& selection, double zoom) {
    const Rect r = selection_in_image(selection, zoom);
    return std::to_string(r.x) + ", " + std::to_string(r.y) + "  " + std::to_string(r.width) +
           " x " + std::to_string(r.height);
}

std::string frames_text(int index, int count) {
    return std::to_string(int64_t{index} + 1) + " / " + std::to_string(count);
}

std::string playing_frames_text(int count) {
    return "- / " + std::to_string(count);
}

std::string zoom_text(double zoom) {
    return std::to_string(round_to_int(100.0 * zoom)) + " %";
}

std::string running_text(std::string_view verb, std::string_view menu_item) {
    std::string name;
    for (size_t i = 0; i < menu_item.size(); ++i) {
        const char c = menu_item[i];
        if (c == '\t') break;
        if (c == '&') {
            // "&&" stands for one ampersand; a single one marks the mnemonic.
            if (i + 1 < menu_item.size() && menu_item[i + 1] == '&') {
                name += '&';
                ++i;
            }
            continue;
        }
        name += c;
    }
    const std::string_view ellipsis = "\xE2\x80\xA6";  // U+2026, UTF-8
    for (;;) {
        if (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
            name.pop_back();
        } else if (name.size() >= ellipsis.size() && name.ends_with(ellipsis)) {
            name.resize(name.size() - ellipsis.size());
        } else {
            break;
        }
    }
    std::string text(verb);
    if (!name.empty()) text += ' ' + name;
    text += ellipsis;
    return text;
}

}  // namespace core
