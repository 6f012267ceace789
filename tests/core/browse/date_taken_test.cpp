// The date a photo was taken, from EXIF text and from the first bytes of JPEG and TIFF files.
#include "core/browse/date_taken.h"

#include <gtest/gtest.h>

#include <fstream>

#include "imaging/codecs/registry.h"
#include "imaging/metadata/exif.h"
#include "temp_path.h"

namespace {

namespace fs = std::filesystem;

TEST(DateTaken, ParsesExifDates) {
    struct Case {
        const char* text;
        std::optional<int64_t> seconds;
    } cases[] = {
        {"1970:01:01 00:00:00", 0},
        {"2024:02:29 13:45:10", 1709214310},    // a leap day
        {"2001-09-09 01:46:40", 1000000000},    // dashes, as some programs write
        {"2023:02:29 00:00:00", std::nullopt},  // no such day
        {"0000:00:00 00:00:00", std::nullopt},  // a camera without a clock
        {"    :  :     :  :  ", std::nullopt},
        {"2024:13:01 00:00:00", std::nullopt},
        {"2024:01:01 24:00:00", std::nullopt},
        {"2024:01:01", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::parse_exif_date(c.text), c.seconds) << c.text;
}

imaging::Bytes exif_with_date(const std::string& date) {
    imaging::exif::ExifData data;
    imaging::exif::Entry e;
    e.tag = 0x9003;
    e.type = imaging::exif::Type::Ascii;
    e.count = static_cast<uint32_t>(date.size() + 1);
    e.text = date;
    data.exif.push_back(e);
    return imaging::exif::build_exif(data);
}

TEST(DateTaken, ReadsJpegAndTiffFiles) {
    const fs::path dir = velumo_test::temp_path("velumo-date-taken");
    fs::remove_all(dir);
    fs::create_directories(dir);
    imaging::Image img =
        imaging::Image::filled(imaging::Mode::RGB, 8, 8, imaging::Pixel::of({1, 2, 3}));
    imaging::save_file(img, dir / "dated.jpg", "JPEG",
                       {{"exif", exif_with_date("2020:05:06 07:08:09")}});
    // A TIFF file is the TIFF structure of an EXIF block: IFD0 points to the Exif IFD.
    const imaging::Bytes block = exif_with_date("2020:05:06 07:08:09");
    std::ofstream(dir / "dated.tif", std::ios::binary)
        .write(reinterpret_cast<const char*>(block.data() + 6),
               static_cast<std::streamsize>(block.size() - 6));
    imaging::Image plain =
        imaging::Image::filled(imaging::Mode::RGB, 8, 8, imaging::Pixel::of({1, 2, 3}));
    imaging::save_file(plain, dir / "plain.jpg", "JPEG");
    std::ofstream(dir / "short.jpg", std::ios::binary) << "\xFF\xD8\xFF\xE1\x40";
    const int64_t expected = 1588748889;
    EXPECT_EQ(core::read_date_taken(dir / "dated.jpg"), expected);
    EXPECT_EQ(core::read_date_taken(dir / "plain.jpg"), std::nullopt);
    EXPECT_EQ(core::read_date_taken(dir / "short.jpg"), std::nullopt);
    EXPECT_EQ(core::read_date_taken(dir / "missing.jpg"), std::nullopt);
    EXPECT_EQ(core::read_date_taken(dir / "dated.tif"), expected);
    fs::remove_all(dir);
}

}  // namespace
