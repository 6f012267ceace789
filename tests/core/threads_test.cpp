// The program's whole-picture work gives the same bytes on one thread as on several: photo
// effects, the curve preview, the display bitmap, its reduced views and colour management.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/adjust/gradation_curve.h"
#include "core/adjust/photo_effects.h"
#include "core/view/color_management.h"
#include "core/view/display_bitmap.h"
#include "imaging/codecs/registry.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/resize.h"
#include "imaging/pool.h"

namespace {

using imaging::Image;
using imaging::Mode;

// A picture big enough to be split into many bands.
Image picture(Mode mode) {
    Image rgba(Mode::RGBA, 933, 617);
    for (int y = 0; y < rgba.height(); ++y) {
        uint8_t* p = rgba.row(y);
        for (int x = 0; x < rgba.width(); ++x, p += 4) {
            p[0] = static_cast<uint8_t>(x * 255 / 932);
            p[1] = static_cast<uint8_t>((x * y) >> 7);
            p[2] = static_cast<uint8_t>(y * 255 / 616);
            p[3] = static_cast<uint8_t>((3 * x + y) & 255);
        }
    }
    return mode == Mode::RGBA ? std::move(rgba) : imaging::convert(rgba, mode);
}

std::vector<uint8_t> bytes_of(const Image& img) {
    return {img.data(), img.data() + img.byte_size()};
}

std::vector<uint8_t> display_rows(const Image& img) {
    const size_t stride = core::display_stride(img.width());
    std::vector<uint8_t> rows(stride * static_cast<size_t>(img.height()));
    core::write_display_rows(img, {10, 20, 30}, rows.data(), stride);
    return rows;
}

struct Case {
    std::string name;
    std::function<std::vector<uint8_t>()> run;
};

std::vector<Case> cases() {
    static const Image rgb = picture(Mode::RGB), rgba = picture(Mode::RGBA), p = picture(Mode::P),
                       cmyk = picture(Mode::CMYK);
    // The wide-gamut photo enlarged, its profile kept.
    static const Image profiled =
        imaging::resize(imaging::open_file(VELUMO_TEST_DATA_DIR "/color/p3_photo.png"), 900, 640);
    static const imaging::Lut curve = imaging::make_lut([](int v) { return 255 - v; });
    return {
        {"sepia", [] { return bytes_of(core::effect_sepia(rgb)); }},
        {"polaroid", [] { return bytes_of(core::effect_polaroid(rgba)); }},
        {"lomograph", [] { return bytes_of(core::effect_lomograph(rgb)); }},
        {"vignette", [] { return bytes_of(core::effect_vignette(rgba)); }},
        {"curve preview",
         [] {
             const size_t stride = core::display_stride(rgb.width());
             std::vector<uint8_t> rows(stride * static_cast<size_t>(rgb.height()));
             EXPECT_TRUE(core::write_curve_display_rows(rgb, curve, 2, rows.data(), stride));
             return rows;
         }},
        {"display rows RGBA", [] { return display_rows(rgba); }},
        {"display rows P", [] { return display_rows(p); }},
        {"display rows CMYK", [] { return display_rows(cmyk); }},
        {"reduced view",
         [] {
             const std::vector<uint8_t> full = display_rows(rgb);
             const int dw = 211, dh = 97;
             const size_t stride = core::display_stride(dw);
             std::vector<uint8_t> rows(stride * dh);
             core::shrink_display_rows(full.data(), rgb.width(), rgb.height(),
                                       core::display_stride(rgb.width()), rows.data(), dw, dh,
                                       stride);
             return rows;
         }},
        {"colour managed rows",
         [] {
             EXPECT_TRUE(core::has_display_profile(profiled));
             const size_t stride = core::display_stride(profiled.width());
             std::vector<uint8_t> rows(stride * static_cast<size_t>(profiled.height()));
             core::write_managed_display_rows(profiled, {0, 0, 0}, rows.data(), stride, {});
             return rows;
         }},
    };
}

TEST(Threads, EveryPictureStepGivesTheSameBytesAtAnyThreadCount) {
    for (const Case& c : cases()) {
        imaging::set_thread_count(1);
        const std::vector<uint8_t> one = c.run();
        ASSERT_FALSE(one.empty()) << c.name;
        for (const int threads : {2, 5, 8}) {
            imaging::set_thread_count(threads);
            EXPECT_TRUE(c.run() == one) << c.name << " at " << threads << " threads";
        }
    }
    imaging::set_thread_count(0);
}

}  // namespace
