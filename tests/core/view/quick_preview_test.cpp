#include "core/view/quick_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"

namespace {

TEST(QuickPreview, SmallestReductionThatCoversTheFittedView) {
    struct Case {
        core::Size full, room;
        int denominator;
    };
    const Case cases[] = {
        {{3840, 2400}, {1024, 768}, 2},  // shown 1024 x 640: a quarter (960) falls short
        {{3840, 2400}, {960, 768}, 4},   // shown 960 x 600: exactly a quarter
        {{3840, 2400}, {959, 2000}, 4},  // the narrow side decides
        {{3840, 2400}, {480, 300}, 8},   // an eighth covers it, nothing smaller exists
        {{3840, 2400}, {100, 100}, 8},
        {{3841, 2401}, {961, 601}, 4},    // reduced sides round up:
                                          // 961 x 601 covers
        {{3840, 2400}, {1921, 1201}, 1},  // more than half is shown: no reduction covers
        {{3840, 2400}, {8000, 8000}, 1},  // never enlarged, shown whole
        {{1999, 2000}, {100, 100}, 1},    // below the size worth a preview
        {{2000, 2000}, {100, 100}, 8},
        {{0, 0}, {100, 100}, 1},
        {{3840, 2400}, {0, 0}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::preview_denominator(c.full, c.room), c.denominator)
            << c.full.width << "x" << c.full.height << " in " << c.room.width << "x"
            << c.room.height;
}

}  // namespace

TEST(QuickPreview, StoredPictureSizeFromTheHeader) {
    using core::Size;
    using core::stored_picture_size;
    using imaging::Image;
    using imaging::Mode;
    const imaging::Bytes png = imaging::save_memory(Image(Mode::RGB, 37, 21), "PNG", {});
    const imaging::Bytes jpeg = imaging::save_memory(Image(Mode::L, 50, 9), "JPEG", {});
    const imaging::Bytes gif = imaging::save_memory(Image(Mode::L, 5, 5), "GIF", {});
    EXPECT_EQ(stored_picture_size(png), (Size{37, 21}));
    EXPECT_EQ(stored_picture_size(jpeg), (Size{50, 9}));
    // Other formats, cut headers and a zero size: nothing to go by.
    EXPECT_EQ(stored_picture_size(gif), std::nullopt);
    EXPECT_EQ(stored_picture_size(std::span(png).first(20)), std::nullopt);
    EXPECT_EQ(stored_picture_size(std::span(jpeg).first(40)), std::nullopt);
    imaging::Bytes zero = png;
    std::fill(zero.begin() + 16, zero.begin() + 20, 0);
    EXPECT_EQ(stored_picture_size(zero), std::nullopt);

    // Read from the file, the same answers; a missing file has none.
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "velumo_size";
    const imaging::Bytes* files[] = {&png, &jpeg, &gif, &zero};
    for (const imaging::Bytes* file : files) {
        for (size_t keep : {file->size(), size_t{40}, size_t{20}}) {
            const auto part = std::span(*file).first(std::min(keep, file->size()));
            imaging::replace_file(path, part);
            EXPECT_EQ(stored_picture_size(path), stored_picture_size(part)) << keep;
        }
    }
    std::filesystem::remove(path);
    EXPECT_EQ(stored_picture_size(path), std::nullopt);
}
