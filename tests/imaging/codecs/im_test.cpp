// IM: Pillow's files in every mode it writes, a two-image file, round trips of every mode we
// write (read back by us and by Pillow), and damaged headers and data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

// The pattern in any mode the IM codec handles; YCbCr holds the RGB numbers as they are.
Image im_pattern(Mode mode) {
    // Only YCbCr and RGBX are built by hand; every other mode comes straight from pattern.
    if (mode != Mode::YCbCr && mode != Mode::RGBX) return pattern(mode);
    Image rgb = pattern(Mode::RGB);
    Image out(mode, rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            std::memcpy(out.row(y) + x * out.pixel_size(), rgb.row(y) + 3 * x, 3);
    return out;
}

// The palette must have 256 entries, and its RGB bytes must start with PALETTE8 over sizeof
// PALETTE8 bytes. ASSERT_EQ here returns only from this helper, so the memcmp is never reached on
// a short palette.
void expect_palette(const Image& image) {
    ASSERT_EQ(image.palette().size(), 256);
    EXPECT_EQ(0, std::memcmp(image.palette().rgb.data(), PALETTE8, sizeof PALETTE8));
}

// Each Pillow fixture must decode to im_pattern of its mode, with P and PA also having their
// palette checked. The header's name field must come back as info text equal to the fixture's file
// name.
TEST(Im, ReadsPillowFiles) {
    const struct {
        const char* file;
        Mode mode;
    } cases[] = {
        {"pil_1.im", Mode::One},     {"pil_l.im", Mode::L},       {"pil_p.im", Mode::P},
        {"pil_la.im", Mode::LA},     {"pil_pa.im", Mode::PA},     {"pil_rgb.im", Mode::RGB},
        {"pil_rgba.im", Mode::RGBA}, {"pil_cmyk.im", Mode::CMYK}, {"pil_ycbcr.im", Mode::YCbCr},
        {"pil_i.im", Mode::I},       {"pil_f.im", Mode::F},       {"pil_i16.im", Mode::I16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Image image = open_memory(read_fixture(std::string("codecs/im/") + c.file));
        EXPECT_EQ(image.format(), "IM");
        EXPECT_TRUE(same_pixels(image, im_pattern(c.mode)));
        if (c.mode == Mode::P || c.mode == Mode::PA) expect_palette(image);
        const InfoValue* name = image.info_get("name");
        // ASSERT, so a missing name stops before name is dereferenced.
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->as_text(), c.file);
    }
}

// The two images in the file are read as two frames. The second is the L pattern with every byte
// inverted as 255 - v, so 10 becomes 245.
TEST(Im, ImagesOfOneFileAreFrames) {
    Image image = open_memory(read_fixture("codecs/im/two_images.im"));
    ASSERT_EQ(image.frame_count(), 2);
    EXPECT_TRUE(same_pixels(image, pattern(Mode::L)));
    image.seek(1);
    Image inverted = pattern(Mode::L);
    for (size_t i = 0; i < inverted.byte_size(); ++i)
        inverted.data()[i] = static_cast<uint8_t>(255 - inverted.data()[i]);
    EXPECT_TRUE(same_pixels(image, inverted));
    // Seeking back to frame 0 checks that an earlier frame can be read again, not only the next
    // one.
    image.seek(0);
    EXPECT_TRUE(same_pixels(image, pattern(Mode::L)));
}

TEST(Im, RoundTripsEveryWritableMode) {
    const bool pillow = have_tool("/usr/bin/python3");
    auto dir = temp_dir("im");
    std::vector<Image> sources;
    std::vector<PillowCheck> checks;
    const Mode modes[] = {Mode::One, Mode::L,     Mode::P,    Mode::LA,   Mode::PA,
                          Mode::RGB, Mode::RGBA,  Mode::RGBX, Mode::CMYK, Mode::I,
                          Mode::F,   Mode::YCbCr, Mode::I16};
    sources.reserve(std::size(modes));
    for (Mode mode : modes) {
        SCOPED_TRACE(mode_name(mode));
        // An odd width checks the padding of packed bilevel rows.
        Image source = mode == Mode::One ? pattern(mode, 13, 5) : im_pattern(mode);
        Bytes file = save_memory(source, "IM", {{"name", "x.im"}});
        // The written header must end with 0x1A at offset 511. with_header below relies on the
        // same offset, rewriting only bytes 0 to 510 and keeping that byte.
        EXPECT_EQ(file[511], 0x1A);
        Image back = open_memory(std::span<const uint8_t>(file));
        EXPECT_TRUE(same_pixels(back, source));
        if (mode == Mode::P || mode == Mode::PA) expect_palette(back);
        // Pillow reads a palette-with-alpha file as 'LA', dropping the palette.
        if (mode == Mode::PA) continue;
        // Files are numbered by how many checks exist so far. A skipped PA mode therefore leaves
        // no gap, giving m0.im, m1.im, and so on.
        auto path = dir / (std::string("m") + std::to_string(checks.size()) + ".im");
        write_bytes(path, file);
        sources.push_back(std::move(source));
        checks.push_back({path, 0, nullptr});
    }
    // The expected pointers are filled in only after every push_back, so they point at the
    // vector's final elements.
    for (size_t i = 0; i < checks.size(); ++i)
        checks[i].expected = &sources[i];
    // Without python3 our own round trips above are still checked; only the Pillow step is
    // skipped.
    if (!pillow) return;
    for (const std::string& line : pillow_results(checks))
        EXPECT_EQ(line, "OK");
}

// An HSV image has no IM type to write, so saving it must throw ModeError rather than a plain
// Error.
TEST(Im, RefusesModesWithoutIfuncType) {
    EXPECT_THROW(save_memory(Image(Mode::HSV, 2, 2), "IM"), ModeError);
}

TEST(Im, DamagedFilesAreErrors) {
    // good is a 6x4 P image. with_header zeroes its first 511 bytes and writes the given header
    // text there, keeping the 0x1A byte and all data after it, so each case differs from a good
    // file only in its header.
    const Bytes good = save_memory(pattern(Mode::P, 6, 4), "IM");
    auto with_header = [&](const std::string& text) {
        Bytes file = good;
        std::fill(file.begin(), file.begin() + 511, 0);
        std::memcpy(file.data(), text.data(), text.size());
        return file;
    };
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"no end of header", Bytes(good.begin(), good.begin() + 300)},
        {"unknown type", with_header("Image type: Hologram image\r\nImage size (x*y): 6*4\r\n")},
        {"no size", with_header("Image type: Greyscale image\r\n")},
        {"bad size", with_header("Image type: Greyscale image\r\nImage size (x*y): 6*-4\r\n")},
        {"huge", with_header("Image type: RGB image\r\nImage size (x*y): 100000*100000\r\n")},
        {"bad count", with_header("Image type: Greyscale image\r\nImage size (x*y): 6*4\r\n"
                                  "File size (no of images): 0\r\n")},
        {"more images than data",
         with_header("Image type: Greyscale image\r\nImage size (x*y): 6*4\r\nLut: 1\r\n"
                     "File size (no of images): 2\r\n")},
        {"short pixels", Bytes(good.begin(), good.end() - 1)},
        {"short palette", Bytes(good.begin(), good.begin() + 900)},
    };
    // Every damaged case must throw Error. SCOPED_TRACE names the case that fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(open_memory(std::span<const uint8_t>(c.file)), Error);
    }
}

}  // namespace
}  // namespace imaging
