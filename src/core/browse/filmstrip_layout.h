// The filmstrip's geometry: a row of equal cells, one per picture, scrolled sideways. Which
// cell lies under a point, which cells are in view, and where the strip scrolls to keep the
// current picture in view.
#pragma once

#include <cstddef>
#include <optional>

#include "core/browse/thumbnail_rules.h"
#include "core/geometry.h"

namespace core {

// A cell: the thumbnail box with room around it for the mark of the current picture.
inline constexpr int FILMSTRIP_CELL_PADDING = 6;
inline constexpr Size FILMSTRIP_CELL{THUMBNAIL_BOX.width + 2 * FILMSTRIP_CELL_PADDING,
                                     THUMBNAIL_BOX.height + 2 * FILMSTRIP_CELL_PADDING};
// The strip's client height: one row of cells with a margin above and below.
inline constexpr int FILMSTRIP_MARGIN = 2;
inline constexpr int FILMSTRIP_HEIGHT = FILMSTRIP_CELL.height + 2 * FILMSTRIP_MARGIN;

struct FilmstripLayout {
    size_t count = 0;  // cells
    int view_width = 0;
    int cell_width = FILMSTRIP_CELL.width;

    // The width of all cells side by side.
    long long content_width() const;
    // The largest scroll offset: the last cell at the right edge (0 when all fit).
    long long max_scroll() const;
    long long clamp_scroll(long long scroll) const;
    // The left edge of cell `index` in the view scrolled by `scroll`.
    long long cell_x(size_t index, long long scroll) const;
    // The cell under x (view coordinates), if any.
    std::optional<size_t> index_at(int x, long long scroll) const;
    // The cells wholly or partly in view: [first, end).
    struct Range {
        size_t first = 0;
        size_t end = 0;
        bool operator==(const Range&) const = default;
    };
    Range visible(long long scroll) const;
    // The scroll that shows cell `index` wholly: `scroll` itself when it does; otherwise the
    // cell centred in the view (a jump to a picture far away lands it in the middle, with
    // its neighbours both sides), clamped to the strip.
    long long scroll_to_show(size_t index, long long scroll) const;
};

}  // namespace core
