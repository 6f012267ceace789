// Per-mode recipes of the one-click edits.
#include "core/adjust/edit_recipes.h"

#include <cstring>
#include <vector>

#include "imaging/ops/autocontrast.h"
#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/equalize.h"
#include "imaging/ops/filter_kernels.h"
#include "imaging/ops/invert.h"
#include "imaging/ops/point.h"
#include "imaging/ops/quantize.h"

namespace core {
namespace {

using imaging::Image;
using imaging::Mode;

// How the working result returns to the document's mode family.
enum class Back { none, palette, cmyk };

// Per document mode: the mode the operation runs in and the way back. Modes missing from a
// table have no recipe there (nothing happens).
struct Route {
    Mode mode;
    Mode work;
    Back back;
};

// Invert: alpha is left out by the table of the operation itself (below), so 'LA' and 'RGBA'
// are inverted in place in one pass.
constexpr Route INVERT_ROUTES[] = {
    {Mode::One, Mode::One, Back::none},   {Mode::L, Mode::L, Back::none},
    {Mode::RGB, Mode::RGB, Back::none},   {Mode::LA, Mode::LA, Back::none},
    {Mode::RGBA, Mode::RGBA, Back::none}, {Mode::P, Mode::RGB, Back::palette},
    {Mode::PA, Mode::RGB, Back::palette}, {Mode::CMYK, Mode::RGB, Back::cmyk},
};

// Auto contrast and equalize measure the colour bands only; a bilevel image has nothing to
// stretch or spread.
constexpr Route TONE_ROUTES[] = {
    {Mode::L, Mode::L, Back::none},      {Mode::RGB, Mode::RGB, Back::none},
    {Mode::LA, Mode::L, Back::none},     {Mode::RGBA, Mode::RGB, Back::none},
    {Mode::P, Mode::RGB, Back::palette}, {Mode::PA, Mode::RGB, Back::palette},
    {Mode::CMYK, Mode::RGB, Back::cmyk},
};

// Kernels run on the inks of a 'CMYK' image; only CONTOUR, whose white background would come
// out as full ink, goes through 'RGB'. '1' is offered to the library, which refuses it.
constexpr Route FILTER_ROUTES[] = {
    {Mode::One, Mode::One, Back::none},   {Mode::L, Mode::L, Back::none},
    {Mode::LA, Mode::LA, Back::none},     {Mode::RGB, Mode::RGB, Back::none},
    {Mode::RGBA, Mode::RGBA, Back::none}, {Mode::P, Mode::RGB, Back::palette},
    {Mode::PA, Mode::RGB, Back::palette}, {Mode::CMYK, Mode::CMYK, Back::none},
};
constexpr Route CONTOUR_CMYK_ROUTE{Mode::CMYK, Mode::RGB, Back::cmyk};

template <size_t N>
std::optional<Route> find_route(const Route (&table)[N], Mode mode) {
    for (const Route& r : table)
        if (r.mode == mode) return r;
    return std::nullopt;
}

std::optional<Route> route_for(EditRecipe recipe, Mode mode) {
    switch (recipe) {
        case EditRecipe::invert:
            return find_route(INVERT_ROUTES, mode);
        case EditRecipe::auto_contrast:
        case EditRecipe::equalize:
            return find_route(TONE_ROUTES, mode);
        case EditRecipe::filter_contour:
            if (mode == Mode::CMYK) return CONTOUR_CMYK_ROUTE;
            return find_route(FILTER_ROUTES, mode);
        default:
            return find_route(FILTER_ROUTES, mode);
    }
}

imaging::BuiltinFilter kernel_of(EditRecipe recipe) {
    switch (recipe) {
        case EditRecipe::filter_blur:
            return imaging::BuiltinFilter::BLUR;
        case EditRecipe::filter_contour:
            return imaging::BuiltinFilter::CONTOUR;
        case EditRecipe::filter_detail:
            return imaging::BuiltinFilter::DETAIL;
        case EditRecipe::filter_edge_enhance:
            return imaging::BuiltinFilter::EDGE_ENHANCE;
        case EditRecipe::filter_emboss:
            return imaging::BuiltinFilter::EMBOSS;
        case EditRecipe::filter_sharpen:
            return imaging::BuiltinFilter::SHARPEN;
        default:
            return imaging::BuiltinFilter::SMOOTH;
    }
}

bool has_alpha(Mode mode) {
    return imaging::mode_info(mode).has_alpha;
}

// 255 - v on the colour bands, the alpha band as it is.
Image invert_keeping_alpha(const Image& image) {
    if (!has_alpha(image.mode())) return imaging::invert(image);
    const imaging::Lut inverse = imaging::make_lut([](int v) { return 255 - v; });
    std::vector<imaging::Lut> tables(image.bands(), inverse);
    tables.back() = imaging::identity_lut();
    return imaging::point(image, std::span<const imaging::Lut>(tables));
}

Image run_operation(const Image& work, EditRecipe recipe) {
    switch (recipe) {
        case EditRecipe::invert:
            return invert_keeping_alpha(work);
        case EditRecipe::auto_contrast:
            return imaging::autocontrast(work);
        case EditRecipe::equalize:
            return imaging::equalize(work);
        default:
            return imaging::filter(work, kernel_of(recipe));
    }
}

// Copies the alpha band of `source` over that of `result` (same mode and size).
void restore_alpha(Image& result, const Image& source) {
    const int n = result.pixel_size();
    for (int y = 0; y < result.height(); ++y) {
        const uint8_t* __restrict s = source.row(y);
        uint8_t* __restrict d = result.row(y);
        for (int x = 0; x < result.width(); ++x)
            d[n * x + n - 1] = s[n * x + n - 1];
    }
}

}  // namespace

std::optional<EditRecipe> fixed_filter_recipe(int index) {
    if (index < 0 || index > 6) return std::nullopt;
    return static_cast<EditRecipe>(static_cast<int>(EditRecipe::filter_blur) + index);
}

std::optional<Image> apply_edit_recipe(const Image& image, EditRecipe recipe) {
    const std::optional<Route> route = route_for(recipe, image.mode());
    if (!route) return std::nullopt;
    imaging::require_pixels(image, "edit");
    const bool alpha_in = has_alpha(image.mode());
    const bool works_with_alpha = has_alpha(route->work);

    // The saved alpha, where the working mode drops it.
    std::optional<Image> alpha;
    if (alpha_in && !works_with_alpha) alpha = imaging::get_channel(image, "A");

    std::optional<Image> converted;
    if (route->work != image.mode()) converted = imaging::convert(image, route->work);
    const Image& work = converted ? *converted : image;

    Image result = run_operation(work, recipe);
    // A kernel filters the alpha band along with the colours; the document keeps its own.
    if (works_with_alpha && recipe != EditRecipe::invert) restore_alpha(result, work);

    switch (route->back) {
        case Back::palette:
            result = imaging::quantize(result, 256, imaging::Dither::None);
            break;
        case Back::cmyk:
            result = imaging::convert(result, Mode::CMYK);
            break;
        case Back::none:
            break;
    }
    if (alpha) result = imaging::put_alpha(result, *alpha);
    return result;
}

std::optional<Image> convert_to_rgb(const Image& image) {
    if (image.mode() == Mode::RGB) return std::nullopt;
    return imaging::convert(image, Mode::RGB);
}

std::optional<Image> convert_to_grey(const Image& image) {
    if (image.mode() == Mode::L || image.mode() == Mode::LA) return std::nullopt;
    // The conversion to 'LA' carries the alpha band over as it is.
    return imaging::convert(image, image.mode() == Mode::RGBA ? Mode::LA : Mode::L);
}

Image extract_alpha(const Image& image) {
    if (!has_alpha(image.mode()))
        throw imaging::ModeError("extract alpha: mode " + std::string(image.mode_name()) +
                                 " has no alpha");
    return imaging::get_channel(image, "A");
}

Image remove_alpha(const Image& image) {
    switch (image.mode()) {
        case Mode::RGBA:
            return imaging::convert(image, Mode::RGB);
        case Mode::LA:
            return imaging::convert(image, Mode::L);
        case Mode::PA:
            return imaging::convert(image, Mode::P);
        default:
            throw imaging::ModeError("remove alpha: mode " + std::string(image.mode_name()) +
                                     " has no alpha");
    }
}

}  // namespace core
