#include "imaging/codecs/versions.h"

#include <gtest/gtest.h>

#include <set>

TEST(CodecVersions, EveryLibraryIsLinkedAndReportsAVersion) {
    const std::set<std::string> expected = {"zlib",     "libpng",   "libjpeg-turbo", "libtiff",
                                            "giflib",   "libwebp",  "libwebpdemux",  "libwebpmux",
                                            "openjpeg", "freetype", "lcms2",         "libheif",
                                            "expat",    "libde265", "libjxl"};
    std::set<std::string> seen;
    for (const auto& [name, version] : imaging::codec_library_versions()) {
        seen.insert(name);
        EXPECT_FALSE(version.empty()) << name;
        EXPECT_NE(version.find('.'), std::string::npos) << name << " " << version;
    }
    EXPECT_EQ(seen, expected);
}

TEST(CodecVersions, AvifEncoderAndDecoderArePresent) {
    EXPECT_TRUE(imaging::avif_can_encode());
    EXPECT_TRUE(imaging::avif_can_decode());
}

TEST(CodecVersions, HevcDecoderIsPresent) {
    EXPECT_TRUE(imaging::heic_can_decode());
}
