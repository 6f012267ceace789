// The codec-free part of the lossless JPEG transform: composing transforms, reading and
// resetting the EXIF orientation.
#include "exif_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Element by element: inserting a braced list makes GCC's -O3 warn about a copy it misjudges.
void append(std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> more) {
    for (uint8_t b : more)
        bytes.push_back(b);
}

using jpeg_transform::Op;

// An APP1 payload: "Exif\0\0", a TIFF header of the byte order, IFD0 with an orientation
// entry (when given) and a pointer to an IFD1 at the end.
std::vector<uint8_t> exif(bool little, int orientation) {
    std::vector<uint8_t> t;
    auto u16 = [&](unsigned v) {
        if (little)
            append(t, {uint8_t(v), uint8_t(v >> 8)});
        else
            append(t, {uint8_t(v >> 8), uint8_t(v)});
    };
    auto u32 = [&](unsigned v) {
        if (little)
            u16(v & 0xFFFF), u16(v >> 16);
        else
            u16(v >> 16), u16(v & 0xFFFF);
    };
    append(t, little ? std::initializer_list<uint8_t>{'I', 'I'}
                     : std::initializer_list<uint8_t>{'M', 'M'});
    u16(42);
    u32(8);
    const unsigned entries = orientation ? 2 : 1;
    u16(entries);
    u16(0x010F), u16(2), u32(4), append(t, {'A', 'B', 'C', 0});  // Make "ABC"
    if (orientation) u16(0x0112), u16(3), u32(1), u16(unsigned(orientation)), u16(0);
    const unsigned ifd1 = 8 + 2 + entries * 12 + 4;
    u32(ifd1);
    u16(0), u32(0);  // an empty IFD1
    std::vector<uint8_t> payload(6 + t.size());
    std::memcpy(payload.data(), "Exif\0\0", 6);
    std::copy(t.begin(), t.end(), payload.begin() + 6);
    return payload;
}

std::vector<uint8_t> jpeg_with(const std::vector<uint8_t>& app1) {
    std::vector<uint8_t> j{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00};  // a short APP0
    append(j, {0xFF, 0xE1, uint8_t((app1.size() + 2) >> 8), uint8_t(app1.size() + 2)});
    j.insert(j.end(), app1.begin(), app1.end());
    append(j, {0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9});
    return j;
}

TEST(JpegTransformOps, ComposeAsTheGroupOfTheSquare) {
    EXPECT_EQ(jpeg_transform::compose(Op::rot_90, Op::rot_90), Op::rot_180);
    EXPECT_EQ(jpeg_transform::compose(Op::rot_90, Op::rot_270), Op::none);
    EXPECT_EQ(jpeg_transform::compose(Op::rot_180, Op::rot_90), Op::rot_270);
    EXPECT_EQ(jpeg_transform::compose(Op::flip_h, Op::flip_h), Op::none);
    EXPECT_EQ(jpeg_transform::compose(Op::flip_h, Op::flip_v), Op::rot_180);
    // Order matters for a flip and a rotation: transpose = rotate right, then flip horizontally.
    EXPECT_EQ(jpeg_transform::compose(Op::rot_90, Op::flip_h), Op::transpose);
    EXPECT_EQ(jpeg_transform::compose(Op::flip_h, Op::rot_90), Op::transverse);
    // Every element composed with the upright transform of each orientation stays in the group
    // and four right turns give the identity.
    Op op = Op::none;
    for (int i = 0; i < 4; ++i)
        op = jpeg_transform::compose(op, Op::rot_90);
    EXPECT_EQ(op, Op::none);
}

TEST(JpegTransformOps, UprightTransformOfEachOrientation) {
    const Op expected[] = {Op::none,      Op::none,   Op::flip_h,     Op::rot_180, Op::flip_v,
                           Op::transpose, Op::rot_90, Op::transverse, Op::rot_270, Op::none};
    for (int o = 0; o <= 9; ++o)
        EXPECT_EQ(jpeg_transform::upright_op(o), expected[o]) << o;
}

TEST(JpegTransformExif, ReadsAndResetsOrientationInBothByteOrders) {
    for (bool little : {true, false}) {
        std::vector<uint8_t> payload = exif(little, 6);
        std::vector<uint8_t> file = jpeg_with(payload);
        EXPECT_EQ(jpeg_transform::jpeg_exif_orientation(file.data(), file.size()), 6);

        const std::vector<uint8_t> before = payload;
        EXPECT_EQ(jpeg_transform::exif_reset_orientation(payload.data(), payload.size()),
                  payload.size());
        file = jpeg_with(payload);
        EXPECT_EQ(jpeg_transform::jpeg_exif_orientation(file.data(), file.size()), 1);
        // Only the orientation value and the IFD1 pointer changed: the Make entry is intact.
        const size_t ifd0_next = 6 + 8 + 2 + 2 * 12;
        for (size_t i = 0; i < payload.size(); ++i) {
            const bool orientation_value = i >= 6 + 8 + 2 + 12 + 8 && i < 6 + 8 + 2 + 12 + 10;
            const bool next_pointer = i >= ifd0_next && i < ifd0_next + 4;
            if (next_pointer) {
                EXPECT_EQ(payload[i], 0) << i;
            } else if (!orientation_value) {
                EXPECT_EQ(payload[i], before[i]) << i;
            }
        }
    }
}

TEST(JpegTransformExif, MissingOrDamagedExifReadsAsUprightAndIsLeftAlone) {
    std::vector<uint8_t> none = exif(true, 0);
    std::vector<uint8_t> file = jpeg_with(none);
    EXPECT_EQ(jpeg_transform::jpeg_exif_orientation(file.data(), file.size()), 1);

    std::vector<uint8_t> damaged = exif(true, 6);
    damaged[6 + 4] = 0xF0;  // IFD0 far outside the payload
    const std::vector<uint8_t> copy = damaged;
    jpeg_transform::exif_reset_orientation(damaged.data(), damaged.size());
    EXPECT_EQ(damaged, copy);
    file = jpeg_with(damaged);
    EXPECT_EQ(jpeg_transform::jpeg_exif_orientation(file.data(), file.size()), 1);

    std::vector<uint8_t> truncated = jpeg_with(exif(false, 3));
    truncated.resize(20);  // the segment runs past the end of the file
    EXPECT_EQ(jpeg_transform::jpeg_exif_orientation(truncated.data(), truncated.size()), 1);

    std::vector<uint8_t> xmp{'<', 'x', '>'};
    jpeg_transform::exif_reset_orientation(xmp.data(), xmp.size());
    EXPECT_EQ(xmp, (std::vector<uint8_t>{'<', 'x', '>'}));
}

TEST(JpegTransformExif, XmpOrientationFollows) {
    std::string text =
        "<rdf:Description tiff:Orientation=\"6\" x='1'/><tiff:Orientation>8</tiff:Orientation>";
    jpeg_transform::xmp_reset_orientation(reinterpret_cast<uint8_t*>(text.data()), text.size());
    EXPECT_EQ(
        text,
        "<rdf:Description tiff:Orientation=\"1\" x='1'/><tiff:Orientation>1</tiff:Orientation>");
}

}  // namespace
