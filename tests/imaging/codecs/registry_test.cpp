// The codec registry: detection by content, replacement by name, extension lookup, saving by
// extension without leaving partial files.
#include "imaging/codecs/registry.h"
#include "temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "imaging/codecs/io.h"
#include "imaging/file_io.h"

namespace imaging {
namespace {

// A toy format: "TOY" + one byte, the grey value of a 1 x 1 'L' image.
void register_toy(int variant) {
    register_reader({"TOY",
                     [](std::span<const uint8_t> head) {
                         return head.size() >= 3 && head[0] == 'T' && head[1] == 'O' &&
                                head[2] == 'Y';
                     },
                     [variant](std::shared_ptr<const Bytes> data) {
                         if (data->size() < 4) throw Error("truncated TOY data");
                         Image image(Mode::L, 1, 1);
                         image.row(0)[0] = static_cast<uint8_t>((*data)[3] + variant);
                         return image;
                     }});
    register_writer("TOY", [](const Image& image, Bytes& out, const SaveOptions& options) {
        if (options.get_bool("fail", false)) throw Error("TOY refused");
        out = {'T', 'O', 'Y', image.row(0)[0]};
    });
    register_extensions("TOY", {".toy", ".TOY2"});
}

TEST(Registry, DetectsByContentNotByName) {
    register_toy(0);
    Bytes data{'T', 'O', 'Y', 7};
    Image image = open_memory(data);
    EXPECT_EQ(image.format(), "TOY");
    EXPECT_EQ(image.row(0)[0], 7);
    EXPECT_EQ(detect_format(data), "TOY");

    Bytes junk{'N', 'O', 'P', 'E'};
    try {
        open_memory(junk);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "cannot identify image file");
    }
}

TEST(Registry, SameNameReplacesInPlace) {
    register_toy(0);
    register_toy(1);
    Bytes data{'T', 'O', 'Y', 7};
    EXPECT_EQ(open_memory(data).row(0)[0], 8);
    int toys = 0;
    for (const auto& [ext, format] : registered_extensions())
        toys += format == "TOY";
    EXPECT_EQ(toys, 2);
    register_toy(0);
}

TEST(Registry, FormatFilterLimitsReaders) {
    register_toy(0);
    Bytes data{'T', 'O', 'Y', 7};
    std::vector<std::string> png_only{"PNG"};
    EXPECT_THROW(open_memory(data, png_only), Error);
}

TEST(Registry, ExtensionsAreCaseInsensitive) {
    register_toy(0);
    EXPECT_EQ(format_for_extension(".TOY"), "TOY");
    EXPECT_EQ(format_for_extension("toy2"), "TOY");
    EXPECT_FALSE(format_for_extension(".nothing").has_value());
}

TEST(Registry, SaveFileByExtensionAndAtomicReplace) {
    register_toy(0);
    auto dir = velumo_test::temp_path("velumo_registry_test");
    std::filesystem::create_directories(dir);
    auto path = dir / "a.TOY";
    Image image(Mode::L, 1, 1);
    image.row(0)[0] = 42;
    save_file(image, path);
    EXPECT_EQ(read_file(path), (Bytes{'T', 'O', 'Y', 42}));
    image.row(0)[0] = 43;  // over an existing file
    save_file(image, path);
    EXPECT_EQ(read_file(path), (Bytes{'T', 'O', 'Y', 43}));

    // A failing writer leaves the existing file alone and no temporary behind.
    EXPECT_THROW(save_file(image, path, {}, SaveOptions{{"fail", 1}}), Error);
    EXPECT_EQ(read_file(path), (Bytes{'T', 'O', 'Y', 43}));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 1);

    EXPECT_THROW(save_file(image, dir / "a.unknownext"), Error);
    std::filesystem::remove_all(dir);
}

TEST(Registry, OptionsConvertTypes) {
    SaveOptions options{{"quality", "90"}, {"optimize", 1}, {"ratio", 1.5}, {"name", "x"}};
    EXPECT_EQ(options.get_int("quality", 75), 90);
    EXPECT_TRUE(options.get_bool("optimize", false));
    EXPECT_EQ(options.get_int("missing", 6), 6);
    EXPECT_DOUBLE_EQ(options.get_double("ratio", 0), 1.5);
    EXPECT_THROW(options.get_int("name", 0), Error);
}

TEST(Registry, PerFrameOptions) {
    SaveOptions options{{"duration", InfoList{40, "60", 1e20}},
                        {"disposal", 2},
                        {"blend", InfoList{}},
                        {"bad", "soon"}};
    EXPECT_EQ(options.get_frame_int("duration", 0, 7), 40);
    EXPECT_EQ(options.get_frame_int("duration", 1, 7), 60);
    EXPECT_EQ(options.get_frame_int("duration", 2, 7), std::numeric_limits<int>::max());
    EXPECT_EQ(options.get_frame_int("duration", 9, 7), std::numeric_limits<int>::max());
    EXPECT_EQ(options.get_frame_int("disposal", 5, 0), 2);
    EXPECT_EQ(options.get_frame_int("blend", 0, 1), 1);
    EXPECT_EQ(options.get_frame_int("absent", 0, 3), 3);
    EXPECT_THROW(options.get_frame_int("bad", 0, 0), Error);
}

// Every writer that stores a resolution reads `dpi` by one rule: a number or an (x, y) pair of
// positive, finite numbers, kept as closely as the format can; anything else is refused.
TEST(Registry, DpiOptionIsOneRuleForEveryWriter) {
    Image image(Mode::RGB, 4, 4);
    for (const char* format : {"BMP", "JPEG", "PNG", "PCX", "TIFF"}) {
        SCOPED_TRACE(format);
        struct Good {
            InfoValue dpi;
            double x, y;
        };
        const Good good[] = {{300, 300, 300}, {InfoList{72, 150.0}, 72, 150}, {"96", 96, 96}};
        for (const Good& g : good) {
            Image back = open_memory(save_memory(image, format, {{"dpi", g.dpi}}));
            const InfoValue* dpi = back.info_get("dpi");
            ASSERT_NE(dpi, nullptr) << g.dpi.to_string();
            EXPECT_NEAR(dpi->as_list()[0].as_double(), g.x, 0.05);
            EXPECT_NEAR(dpi->as_list()[1].as_double(), g.y, 0.05);
        }
        // Beyond what the header holds: the largest it can, never a wrapped or undefined value.
        Image huge = open_memory(save_memory(image, format, {{"dpi", 1e300}}));
        EXPECT_GT(huge.info_get("dpi")->as_list()[0].as_double(), 60000);
        const InfoValue bad[] = {
            0,       -72, std::nan(""), HUGE_VAL, "many", InfoList{72, 0}, InfoList{72, 72, 72},
            Bytes{1}};
        for (const InfoValue& dpi : bad)
            EXPECT_THROW(save_memory(image, format, {{"dpi", dpi}}), Error) << dpi.to_string();
    }
}

}  // namespace
}  // namespace imaging
