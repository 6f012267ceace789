// EXIF reading: a camera-like block in both byte orders, tag names, text forms of values, and
// damaged blocks that must lose only what they damage.
#include "imaging/metadata/exif.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "imaging/error.h"

namespace imaging::exif {
namespace {

// Lays out IFDs one after another, each followed by its values that do not fit in an entry.
class Builder {
  public:
    struct Field {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        Bytes data;
        int ifd_ref = -1;   // the value is the offset of IFD number ifd_ref
        int tail_ref = -1;  // the value is the offset of the tail plus this
    };
    struct Ifd {
        std::vector<Field> fields;
        int next = -1;
    };

    explicit Builder(bool big_endian) : big_(big_endian) {}

    Bytes u16(uint16_t v) const {
        return big_ ? Bytes{uint8_t(v >> 8), uint8_t(v)} : Bytes{uint8_t(v), uint8_t(v >> 8)};
    }
    Bytes u32(uint32_t v) const {
        Bytes b(4);
        for (int i = 0; i < 4; ++i)
            b[big_ ? 3 - i : i] = uint8_t(v >> (8 * i));
        return b;
    }
    Field ascii(uint16_t tag, std::string text) const {
        Bytes data(text.begin(), text.end());
        data.push_back(0);
        return {tag, 2, uint32_t(data.size()), data};
    }
    Field shorts(uint16_t tag, std::vector<uint16_t> values, uint16_t type = 3) const {
        Bytes data;
        for (auto v : values)
            append(data, u16(v));
        return {tag, type, uint32_t(values.size()), data};
    }
    Field longs(uint16_t tag, std::vector<uint32_t> values, uint16_t type = 4) const {
        Bytes data;
        for (auto v : values)
            append(data, u32(v));
        return {tag, type, uint32_t(values.size()), data};
    }
    Field rationals(uint16_t tag, std::vector<std::pair<int64_t, int64_t>> values,
                    uint16_t type = 5) const {
        Bytes data;
        for (auto [n, d] : values) {
            append(data, u32(uint32_t(n)));
            append(data, u32(uint32_t(d)));
        }
        return {tag, type, uint32_t(values.size()), data};
    }
    Field bytes(uint16_t tag, Bytes data, uint16_t type = 7) const {
        return {tag, type, uint32_t(data.size()), data};
    }
    Field pointer(uint16_t tag, int ifd) const { return {tag, 4, 1, {}, ifd}; }

    // "Exif\0\0", the TIFF header, the IFDs (IFD 0 first), then `tail`.
    Bytes build(const std::vector<Ifd>& ifds, const Bytes& tail = {}) const {
        std::vector<uint32_t> offsets;
        uint32_t pos = 8;
        for (const Ifd& ifd : ifds) {
            offsets.push_back(pos);
            pos += 2 + 12 * uint32_t(ifd.fields.size()) + 4;
            for (const Field& f : ifd.fields)
                if (f.data.size() > 4) pos += uint32_t(f.data.size());
        }
        const uint32_t tail_offset = pos;
        Bytes out{'E', 'x', 'i', 'f', 0, 0};
        append(out, big_ ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0});
        append(out, u32(8));
        for (size_t i = 0; i < ifds.size(); ++i) {
            const Ifd& ifd = ifds[i];
            uint32_t data_pos = offsets[i] + 2 + 12 * uint32_t(ifd.fields.size()) + 4;
            Bytes extra;
            append(out, u16(uint16_t(ifd.fields.size())));
            for (const Field& f : ifd.fields) {
                append(out, u16(f.tag));
                append(out, u16(f.type));
                append(out, u32(f.count));
                if (f.ifd_ref >= 0) {
                    append(out, u32(offsets[f.ifd_ref]));
                } else if (f.tail_ref >= 0) {
                    append(out, u32(tail_offset + f.tail_ref));
                } else if (f.data.size() <= 4) {
                    Bytes v = f.data;
                    v.resize(4);
                    append(out, v);
                } else {
                    append(out, u32(data_pos + uint32_t(extra.size())));
                    append(extra, f.data);
                }
            }
            append(out, u32(ifd.next >= 0 ? offsets[ifd.next] : 0));
            append(out, extra);
        }
        append(out, tail);
        return out;
    }

  private:
    static void append(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }
    bool big_;
};

// A block as a camera writes it: IFD0 with pointers, Exif IFD with an interoperability IFD,
// GPS IFD, and IFD1 pointing at a thumbnail after the IFDs.
Bytes camera_block(bool big) {
    Builder b(big);
    const Bytes thumb{0xFF, 0xD8, 0xFF, 0xD9};
    Builder::Field thumb_offset = b.longs(0x0201, {0});
    thumb_offset.tail_ref = 0;
    return b.build(
        {
            {{b.ascii(0x010F, "Canon"), b.ascii(0x0110, "Canon EOS 5D"), b.shorts(0x0112, {1}),
              b.rationals(0x011A, {{72, 1}}), b.shorts(0x0128, {2}),
              b.ascii(0x0132, "2024:05:17 10:31:02"), b.pointer(0x8769, 1), b.pointer(0x8825, 2)},
             4},
            {{b.rationals(0x829A, {{1, 200}}), b.rationals(0x829D, {{28, 10}}),
              b.shorts(0x8827, {100}), b.bytes(0x9000, {'0', '2', '3', '0'}),
              b.rationals(0x9204, {{-1, 3}}, 10), b.rationals(0x920A, {{50, 1}}),
              b.pointer(0xA005, 3), b.longs(0xBEEF, {7}),
              b.bytes(0x927C, {'N', 'i', 'k', 'o', 'n', 0, 1, 0x80, '\\'})}},
            {{b.bytes(0x0000, {2, 2, 0, 0}, 1), b.ascii(0x0001, "N"),
              b.rationals(0x0002, {{48, 1}, {51, 1}, {2964, 100}}), b.ascii(0x0003, "E"),
              b.rationals(0x0006, {{35, 1}})}},
            {{b.ascii(0x0001, "R98"), b.bytes(0x0002, {'0', '1', '0', '0'})}},
            {{b.shorts(0x0103, {6}), thumb_offset, b.longs(0x0202, {4})}},
        },
        thumb);
}

class CameraBlock : public testing::TestWithParam<bool> {};

TEST_P(CameraBlock, ReadsEveryIfdWithNamesTypesAndValues) {
    const ExifData d = parse_exif(camera_block(GetParam()));
    EXPECT_EQ(d.big_endian, GetParam());

    struct Case {
        IfdKind ifd;
        uint16_t tag;
        std::string_view name;
        Type type;
        std::string text;
    };
    const Case cases[] = {
        {IfdKind::Ifd0, 0x010F, "Make", Type::Ascii, "Canon"},
        {IfdKind::Ifd0, 0x0110, "Model", Type::Ascii, "Canon EOS 5D"},
        {IfdKind::Ifd0, 0x0112, "Orientation", Type::Short, "1"},
        {IfdKind::Ifd0, 0x011A, "XResolution", Type::Rational, "72"},
        {IfdKind::Ifd0, 0x0132, "DateTime", Type::Ascii, "2024:05:17 10:31:02"},
        {IfdKind::Ifd0, 0x8769, "ExifOffset", Type::Long, ""},
        {IfdKind::Exif, 0x829A, "ExposureTime", Type::Rational, "0.005"},
        {IfdKind::Exif, 0x829D, "FNumber", Type::Rational, "2.8"},
        {IfdKind::Exif, 0x8827, "ISOSpeedRatings", Type::Short, "100"},
        {IfdKind::Exif, 0x9000, "ExifVersion", Type::Undefined, "0230"},
        {IfdKind::Exif, 0x9204, "ExposureBiasValue", Type::SRational, "-0.3333333333"},
        {IfdKind::Exif, 0x927C, "MakerNote", Type::Undefined, "Nikon\\x00\\x01\\x80\\\\"},
        {IfdKind::Exif, 0xBEEF, "", Type::Long, "7"},
        {IfdKind::Gps, 0x0000, "GPSVersionID", Type::Byte, "(2, 2, 0, 0)"},
        {IfdKind::Gps, 0x0001, "GPSLatitudeRef", Type::Ascii, "N"},
        {IfdKind::Gps, 0x0002, "GPSLatitude", Type::Rational, "(48, 51, 29.64)"},
        {IfdKind::Interop, 0x0001, "InteroperabilityIndex", Type::Ascii, "R98"},
        {IfdKind::Ifd1, 0x0103, "Compression", Type::Short, "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const Entry* e = d.find(c.ifd, c.tag);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(tag_name(c.ifd, c.tag), c.name);
        EXPECT_EQ(e->type, c.type);
        if (!c.text.empty()) {
            EXPECT_EQ(entry_text(*e), c.text);
        }
    }
    EXPECT_EQ(tag_label(IfdKind::Exif, 0xBEEF), "48879");
    EXPECT_EQ(d.find(IfdKind::Exif, 0x829A)->rationals[0], (Rational{1, 200}));
    EXPECT_EQ(d.find(IfdKind::Exif, 0x9204)->rationals[0], (Rational{-1, 3}));

    // Entries keep file order, pointer tags included.
    ASSERT_EQ(d.ifd0.size(), 8u);
    EXPECT_EQ(d.ifd0[6].tag, TAG_EXIF_IFD);
    EXPECT_EQ(d.ifd0[7].tag, TAG_GPS_IFD);
    EXPECT_EQ(d.exif.size(), 9u);
    EXPECT_EQ(d.gps.size(), 5u);
    EXPECT_EQ(d.interop.size(), 2u);
    EXPECT_EQ(d.thumbnail, (Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
}

// Entries without the pointer tags, whose values depend on the layout.
std::vector<Entry> without_pointers(const std::vector<Entry>& ifd) {
    std::vector<Entry> out;
    for (const Entry& e : ifd)
        if (e.tag != TAG_EXIF_IFD && e.tag != TAG_GPS_IFD && e.tag != TAG_INTEROP_IFD &&
            e.tag != TAG_THUMBNAIL_OFFSET && e.tag != TAG_THUMBNAIL_LENGTH)
            out.push_back(e);
    std::stable_sort(out.begin(), out.end(),
                     [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    return out;
}

bool same_entries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
    auto x = without_pointers(a), y = without_pointers(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i].tag != y[i].tag || x[i].type != y[i].type || x[i].ints != y[i].ints ||
            x[i].rationals != y[i].rationals || x[i].reals != y[i].reals ||
            x[i].text != y[i].text || x[i].bytes != y[i].bytes)
            return false;
    return true;
}

TEST_P(CameraBlock, RebuiltBlockReadsTheSame) {
    const ExifData d = parse_exif(camera_block(GetParam()));
    const Bytes rebuilt = build_exif(d);
    const ExifData r = parse_exif(rebuilt);
    EXPECT_EQ(r.big_endian, d.big_endian);
    for (IfdKind kind :
         {IfdKind::Ifd0, IfdKind::Exif, IfdKind::Gps, IfdKind::Interop, IfdKind::Ifd1})
        EXPECT_TRUE(same_entries(d.ifd(kind), r.ifd(kind))) << static_cast<int>(kind);
    EXPECT_EQ(r.thumbnail, d.thumbnail);
    EXPECT_NE(r.find(IfdKind::Ifd0, TAG_EXIF_IFD), nullptr);
    EXPECT_NE(r.find(IfdKind::Exif, TAG_INTEROP_IFD), nullptr);

    // A rebuilt block rebuilds to itself.
    EXPECT_EQ(build_exif(r), rebuilt);

    // IFDs left empty get no pointer.
    ExifData only_make;
    only_make.ifd0.push_back(*d.find(IfdKind::Ifd0, 0x010F));
    const ExifData m = parse_exif(build_exif(only_make));
    ASSERT_EQ(m.ifd0.size(), 1u);
    EXPECT_TRUE(m.exif.empty() && m.gps.empty() && m.ifd1.empty());
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, CameraBlock, testing::Values(false, true),
                         [](const auto& param_info) { return param_info.param ? "MM" : "II"; });

TEST(Exif, GpsTagsUseTheGpsList) {
    // Tag 1 is GPSLatitudeRef in the GPS IFD and InteroperabilityIndex in the interop IFD,
    // and unknown to the main list.
    EXPECT_EQ(tag_name(IfdKind::Gps, 1), "GPSLatitudeRef");
    EXPECT_EQ(tag_name(IfdKind::Interop, 1), "InteroperabilityIndex");
    EXPECT_EQ(tag_label(IfdKind::Ifd0, 1), "1");
    EXPECT_EQ(tag_name(IfdKind::Ifd1, 0x0201), "JPEGInterchangeFormat");
}

TEST(Exif, BareTiffHeaderIsAccepted) {
    Bytes block = camera_block(false);
    block.erase(block.begin(), block.begin() + 6);
    EXPECT_EQ(entry_text(*parse_exif(block).find(IfdKind::Ifd0, 0x010F)), "Canon");
}

TEST(Exif, TextForms) {
    auto entry = [](uint16_t tag, Type type) {
        Entry e;
        e.tag = tag;
        e.type = type;
        return e;
    };
    Entry xp = entry(0x9C9B, Type::Byte);  // XPTitle, UTF-16LE "Hé"
    xp.ints = {'H', 0, 0xE9, 0, 0, 0};
    EXPECT_EQ(entry_text(xp), "H\xC3\xA9");

    Entry comment = entry(0x9286, Type::Undefined);
    comment.bytes = {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'i'};
    EXPECT_EQ(entry_text(comment), "hi");
    comment.bytes = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 0, 'o', 0, 'k'};
    EXPECT_EQ(entry_text(comment), "ok");

    Entry zero = entry(0x829A, Type::Rational);
    zero.rationals = {{0, 0}, {1, 0}};
    EXPECT_EQ(entry_text(zero), "(nan, inf)");

    Entry real = entry(0x1234, Type::Double);
    real.reals = {0.25};
    EXPECT_EQ(entry_text(real), "0.25");

    Entry big = entry(0x927C, Type::Undefined);
    big.bytes.assign(300, 'a');
    EXPECT_EQ(entry_text(big), std::string(256, 'a') + "... (300 bytes)");

    Entry none = entry(0x0100, Type::Long);
    EXPECT_EQ(entry_text(none), "()");
}

TEST(Exif, RejectsBlocksWithoutTiffHeader) {
    const std::pair<Bytes, std::string> cases[] = {
        {{}, "not an EXIF block"},
        {{'E', 'x', 'i', 'f', 0, 0, 'X', 'X', 42, 0}, "not an EXIF block"},
        {{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0}, "truncated EXIF data"},
        {{'I', 'I', 42, 0, 0xFF, 0, 0, 0}, "truncated EXIF data"},
        {{'M', 'M', 0, 42, 0, 0, 0, 4, 0, 0}, "truncated EXIF data"},
    };
    for (const auto& [block, message] : cases) {
        try {
            parse_exif(block);
            ADD_FAILURE() << message;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(Exif, DamagedEntriesAreDroppedAlone) {
    Builder b(false);
    Builder::Field outside = b.longs(0x0111, {1, 2, 3});
    outside.tail_ref = 1000;  // value beyond the end of the block
    Builder::Field overflow = b.longs(0x0117, {});
    overflow.count = 0xFFFFFFFFu;  // 4 * count does not fit in 32 bits
    overflow.tail_ref = 0;
    Builder::Field unknown_type = b.shorts(0x0118, {5}, 99);
    const Bytes block = b.build(
        {{{b.ascii(0x010F, "Make"), outside, overflow, unknown_type, b.shorts(0x0112, {3})}}},
        Bytes(16, 0));
    const ExifData d = parse_exif(block);
    ASSERT_EQ(d.ifd0.size(), 2u);
    EXPECT_EQ(d.ifd0[0].tag, 0x010F);
    EXPECT_EQ(d.ifd0[1].tag, 0x0112);
}

TEST(Exif, IfdLoopsAreReadOnce) {
    Builder b(true);
    // IFD0 points to itself as Exif IFD, GPS IFD and next IFD; the Exif IFD of IFD 1 is IFD0.
    const Bytes block = b.build({
        {{b.ascii(0x010F, "Loop"), b.pointer(0x8769, 0), b.pointer(0x8825, 1)}, 0},
        {{b.pointer(0xA005, 0), b.shorts(0x0001, {1})}, 1},
    });
    const ExifData d = parse_exif(block);
    EXPECT_EQ(d.ifd0.size(), 3u);
    EXPECT_TRUE(d.exif.empty());
    EXPECT_EQ(d.gps.size(), 2u);
    EXPECT_TRUE(d.interop.empty());
    EXPECT_TRUE(d.ifd1.empty());
}

TEST(Exif, HugeCountsAreCapped) {
    Builder b(false);
    Builder::Field note = b.bytes(0x927C, Bytes(MAX_VALUES_PER_ENTRY + 10, 'x'));
    const Bytes block = b.build({{{note}}});
    const ExifData d = parse_exif(block);
    const Entry& e = d.ifd0.at(0);
    EXPECT_EQ(e.count, MAX_VALUES_PER_ENTRY + 10);
    EXPECT_EQ(e.bytes.size(), MAX_VALUES_PER_ENTRY);
    EXPECT_TRUE(e.truncated);
}

TEST(Exif, EntriesTableCutShortKeepsWhatFits) {
    Bytes block = camera_block(false);
    // Cut inside the fourth entry of IFD0: header 6 + TIFF header 8 + count 2 + 3 entries.
    block.resize(6 + 8 + 2 + 3 * 12 + 5);
    const ExifData d = parse_exif(block);
    // Orientation is whole; the values of Make and Model lie beyond the cut.
    ASSERT_EQ(d.ifd0.size(), 1u);
    EXPECT_EQ(d.ifd0[0].tag, 0x0112);
}

TEST(Exif, EveryPrefixOfABlockParsesOrFailsCleanly) {
    const Bytes block = camera_block(true);
    for (size_t n = 0; n <= block.size(); ++n) {
        try {
            parse_exif(std::span(block.data(), n));
        } catch (const Error&) {
        }
    }
}

// A block written by Pillow (tests/data/metadata/make_fixtures.py).
TEST(Exif, ReadsBlockWrittenByPillow) {
    std::ifstream in(VELUMO_TEST_DATA_DIR "/metadata/pillow_exif.bin", std::ios::binary);
    ASSERT_TRUE(in);
    const Bytes block{std::istreambuf_iterator<char>(in), {}};
    const ExifData d = parse_exif(block);
    EXPECT_EQ(entry_text(*d.find(IfdKind::Ifd0, 0x010F)), "Velumo Camera");
    EXPECT_EQ(entry_text(*d.find(IfdKind::Ifd0, 0x011A)), "300");
    EXPECT_EQ(entry_text(*d.find(IfdKind::Exif, 0x829A)), "0.01");
    EXPECT_EQ(entry_text(*d.find(IfdKind::Exif, 0x9003)), "2023:01:02 03:04:05");
    EXPECT_EQ(entry_text(*d.find(IfdKind::Gps, 0x0002)), "(52, 30, 15.5)");
    EXPECT_EQ(entry_text(*d.find(IfdKind::Gps, 0x0001)), "N");
}

}  // namespace
}  // namespace imaging::exif
