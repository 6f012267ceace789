// The filmstrip's geometry.
#include "core/browse/filmstrip_layout.h"

#include <algorithm>

namespace core {

long long FilmstripLayout::content_width() const {
    return static_cast<long long>(count) * cell_width;
}

long long FilmstripLayout::max_scroll() const {
    return std::max(0LL, content_width() - view_width);
}

long long FilmstripLayout::clamp_scroll(long long scroll) const {
    return std::clamp(scroll, 0LL, max_scroll());
}

long long FilmstripLayout::cell_x(size_t index, long long scroll) const {
    return static_cast<long long>(index) * cell_width - scroll;
}

std::optional<size_t> FilmstripLayout::index_at(int x, long long scroll) const {
    if (cell_width <= 0 || x < 0 || x >= view_width) return std::nullopt;
    const long long at = scroll + x;
    if (at < 0) return std::nullopt;
    const auto index = static_cast<size_t>(at / cell_width);
    if (index >= count) return std::nullopt;
    return index;
}

FilmstripLayout::Range FilmstripLayout::visible(long long scroll) const {
    if (cell_width <= 0 || view_width <= 0 || count == 0) return {};
    scroll = clamp_scroll(scroll);
    const auto first = static_cast<size_t>(scroll / cell_width);
    const auto end = static_cast<size_t>((scroll + view_width + cell_width - 1) / cell_width);
    return {std::min(first, count), std::min(end, count)};
}

long long FilmstripLayout::scroll_to_show(size_t index, long long scroll) const {
    scroll = clamp_scroll(scroll);
    if (index >= count) return scroll;
    const long long left = static_cast<long long>(index) * cell_width;
    if (left >= scroll && left + cell_width <= scroll + view_width) return scroll;
    return clamp_scroll(left + cell_width / 2 - view_width / 2);
}

}  // namespace core
