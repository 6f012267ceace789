// Opening a file as the document: the reader by name (text, WAL), by content otherwise (the
// cursor with its mask as alpha), the mode conversions, the transparent entry, and errors.
#include "core/document/open_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>

#include "core/formats/bilevel_bmp_fixture.h"
#include "core/formats/cursor_fixture.h"
#include "core/formats/program_codecs.h"
#include "core/formats/text_document.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/error.h"
#include "imaging/file_io.h"
#include "imaging/ops/convert.h"
#include "temp_path.h"

namespace core {
namespace {

namespace fs = std::filesystem;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

const fs::path DATA = fs::path(VELUMO_TEST_DATA_DIR) / "codecs";

const imaging::Font* test_font() {
    static const std::optional<imaging::Font> font = []() -> std::optional<imaging::Font> {
        for (const fs::path& file : monospaced_font_files())
            if (fs::exists(file)) return imaging::Font::load(file, TEXT_FONT_SIZE);
        return std::nullopt;
    }();
    return font ? &*font : nullptr;
}

// Bytes read as velumo-convert reads them, except that a 0xFF byte stands for bytes that are
// not text in the host's code page.
TextReading test_reading() {
    return {[](std::string_view bytes) -> std::optional<std::string> {
                if (bytes.find('\xFF') != std::string_view::npos) return std::nullopt;
                return text_file_to_utf8(bytes);
            },
            []() -> const imaging::Font& {
                if (!test_font()) throw imaging::Error("no font");
                return *test_font();
            }};
}

class OpenDocument : public ::testing::Test {
  protected:
    void SetUp() override {
        register_program_codecs();
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path write(const std::string& name, std::string_view bytes) const {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    fs::path write(const std::string& name, const imaging::Bytes& bytes) const {
        return write(name,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    Image open(const fs::path& path, std::optional<imaging::Rgb> background = {}) const {
        return open_document(path, {test_reading(), background});
    }

    fs::path dir_ = velumo_test::temp_path("velumo-open-document");
};

TEST_F(OpenDocument, ReadersChosenByName) {
    EXPECT_EQ(document_reader_for("a/notes.TXT"), DocumentReader::Text);
    EXPECT_EQ(document_reader_for("floor.wal"), DocumentReader::Wal);
    for (const char* name : {"x.png", "x.cur", "x.qim", "wal", "x.txt.png"})
        EXPECT_EQ(document_reader_for(name), DocumentReader::Detect) << name;
    EXPECT_TRUE(can_open_ahead("x.png"));
    EXPECT_TRUE(can_open_ahead("notes.txt"));
    EXPECT_FALSE(can_open_ahead("picture.png.LNK"));
}

TEST_F(OpenDocument, WalTextureOpensByItsName) {
    const Image wal = open(DATA / "wal" / "floor.wal");
    EXPECT_EQ(wal.mode(), Mode::P);
    EXPECT_EQ(wal.format(), "WAL");
    // Content detection alone does not find it.
    const fs::path renamed = write("floor.bin", imaging::read_file(DATA / "wal" / "floor.wal"));
    EXPECT_THROW(open(renamed), imaging::Error);
}

TEST_F(OpenDocument, CursorBecomesGreyWithItsMaskAsAlpha) {
    const fs::path cur = write("arrow.cur", velumo_test::cursor_file({{32, 32}}));
    const Image img = open(cur);
    ASSERT_EQ(img.mode(), Mode::LA);
    EXPECT_EQ(img.get_pixel(0, 5), Pixel::of({0, 0}));      // masked: transparent
    EXPECT_EQ(img.get_pixel(5, 5), Pixel::of({255, 255}));  // the diagonal, opaque
    EXPECT_EQ(img.get_pixel(6, 5), Pixel::of({0, 255}));
    EXPECT_EQ(img.format(), "");  // cursors name no format
    // Under another name the file is a plain bilevel picture.
    EXPECT_EQ(open(write("arrow.bin", velumo_test::cursor_file({{32, 32}}))).mode(), Mode::One);
}

TEST_F(OpenDocument, TextIsDrawnInGreyWithTabsAsThreeBlanks) {
    if (!test_font()) GTEST_SKIP() << "no monospaced font installed";
    const Image text = open(write("notes.txt", "first line\r\n\tsecond line\r\n"));
    ASSERT_EQ(text.mode(), Mode::L);
    EXPECT_EQ(text.format(), "");
    EXPECT_EQ(text.get_pixel(0, 0), Pixel::of({255}));
    const Image blanks = open(write("blanks.txt", "first line\n   second line\n"));
    ASSERT_EQ(text.width(), blanks.width());
    ASSERT_EQ(text.height(), blanks.height());
    EXPECT_EQ(text.byte_size(), blanks.byte_size());
    EXPECT_TRUE(std::equal(text.data(), text.data() + text.byte_size(), blanks.data()));
    // Ink within the margins, and only there.
    const Image one = render_text("#", *test_font());
    int darkest = 255;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const bool margin = x < TEXT_MARGIN || y < TEXT_MARGIN ||
                                x >= one.width() - TEXT_MARGIN || y >= one.height() - TEXT_MARGIN;
            if (margin) {
                EXPECT_EQ(one.row(y)[x], 255) << x << "," << y;
            }
            darkest = std::min<int>(darkest, one.row(y)[x]);
        }
    EXPECT_LT(darkest, 64);
}

TEST_F(OpenDocument, ModesAreBroughtToDocumentModesKeepingTheFormat) {
    // A 32-bit BI_RGB BMP whose fourth bytes are all 0, 2 x 2.
    imaging::Bytes bmp = {'B', 'M'};
    using imaging::codec::put_u16le;
    using imaging::codec::put_u32le;
    put_u32le(bmp, 14 + 40 + 16);
    put_u32le(bmp, 0);
    put_u32le(bmp, 14 + 40);
    for (uint32_t v : {40u, 2u, 2u})
        put_u32le(bmp, v);
    put_u16le(bmp, 1);
    put_u16le(bmp, 32);
    for (int i = 0; i < 6; ++i)
        put_u32le(bmp, 0);
    for (int i = 0; i < 4; ++i)
        put_u32le(bmp, 0x00102030u);
    const fs::path zero_alpha = write("zero-alpha.bmp", bmp);

    struct Case {
        fs::path path;
        Mode mode;
        const char* format;
    } cases[] = {
        {DATA / "i16.png", Mode::RGB, "PNG"},            // 'I;16'
        {DATA / "tiff" / "pil_f.tif", Mode::L, "TIFF"},  // 'F'
        {zero_alpha, Mode::RGB, "BMP"},
        {DATA / "rgb32.bmp", Mode::RGBA, "BMP"},  // a real fourth byte stays alpha
        {DATA / "bilevel.bmp", Mode::One, "BMP"},
        {DATA / "rgba.png", Mode::RGBA, "PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const Image img = open(c.path);
        EXPECT_EQ(img.mode(), c.mode);
        EXPECT_EQ(img.format(), c.format);
    }
    EXPECT_EQ(open(zero_alpha).get_pixel(0, 0), Pixel::of({0x10, 0x20, 0x30}));

    // A bilevel BMP is shown as the library reads it, as a bilevel PNG is.
    for (const char* file : {"bilevel.bmp", "bilevel.png"}) {
        SCOPED_TRACE(file);
        const Image plain = imaging::open_file(DATA / file);
        const Image shown = open(DATA / file);
        ASSERT_EQ(shown.mode(), Mode::One);
        for (int x = 0; x < plain.width(); ++x)
            EXPECT_EQ(shown.row(3)[x], plain.row(3)[x]) << x;
    }
}

TEST_F(OpenDocument, OneBitBmpShowsTheColoursItsPaletteNames) {
    using velumo_test::BmpColour;
    struct Case {
        BmpColour entry0, entry1;
        Mode mode;
    } cases[] = {
        {{0, 0, 0}, {255, 255, 255}, Mode::One},  // black on white, as scanners write it
        {{255, 255, 255}, {0, 0, 0}, Mode::P},    // index 0 white
        {{0, 0, 128}, {255, 230, 0}, Mode::P},    // two colours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.entry0[0]));
        const Image shown = open(write("scan.bmp", velumo_test::bilevel_bmp(c.entry0, c.entry1)));
        EXPECT_EQ(shown.mode(), c.mode);
        EXPECT_EQ(shown.format(), "BMP");
        const Image rgb = imaging::convert(shown, Mode::RGB);
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x) {
                const BmpColour& want = velumo_test::bilevel_bmp_index(x, y) ? c.entry1 : c.entry0;
                ASSERT_EQ(rgb.get_pixel(x, y),
                          Pixel::of({double(want[0]), double(want[1]), double(want[2])}))
                    << x << "," << y;
            }
    }
}

TEST_F(OpenDocument, TransparentEntryTakesTheBackgroundWhenOneIsGiven) {
    const Image file = imaging::open_file(DATA / "trns.gif");
    ASSERT_EQ(file.mode(), Mode::P);
    const int index = int(file.info_get("transparency")->as_int());
    const auto stored = file.palette().at(index);

    const Image shown = open(DATA / "trns.gif", imaging::Rgb{68, 68, 68});
    EXPECT_EQ(shown.palette().at(index), (std::array<uint8_t, 3>{68, 68, 68}));
    EXPECT_EQ(*shown.info_get("transcolor"),
              imaging::InfoValue::ints({stored[0], stored[1], stored[2]}));
    const Image as_stored = open(DATA / "trns.gif");
    EXPECT_EQ(as_stored.palette().at(index), stored);
    EXPECT_EQ(as_stored.info_get("transcolor"), nullptr);
}

TEST_F(OpenDocument, EveryFailureIsAnErrorWithAText) {
    const std::string png = [] {
        imaging::Bytes b = imaging::read_file(DATA / "rgb.png");
        return std::string(b.begin(), b.begin() + long(b.size() / 2));
    }();
    const fs::path cases[] = {
        dir_ / "missing.png",
        write("damaged.png", png),
        write("unknown.png", "not an image at all"),
        write("short.wal", "WAL"),
        write("binary.txt", "text \xFF here"),  // not text in the code page
        write("colour.cur", velumo_test::cursor_file({{16, 16, 0, 0, 4}})),
        dir_ / "missing.txt",
    };
    for (const fs::path& path : cases) {
        SCOPED_TRACE(path.string());
        try {
            open(path);
            ADD_FAILURE() << "opened";
        } catch (const imaging::Error& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
    // A missing font is the host's error, passed on.
    const TextReading no_font{
        [](std::string_view b) { return std::optional<std::string>(b); },
        []() -> const imaging::Font& { throw imaging::Error("no monospaced font"); }};
    EXPECT_THROW(open_document(write("fine.txt", "fine"), {no_font, {}}), imaging::Error);
}

TEST(TextFileToUtf8, Utf8ElseWindows1252WithLineFeeds) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"a\r\nb\rc\n", "a\nb\nc\n"},
        {"\xEF\xBB\xBFK\xC3\xA4se", "K\xC3\xA4se"},                  // UTF-8 with its mark
        {"K\xE4se \x80 \x81", "K\xC3\xA4se \xE2\x82\xAC \xC2\x81"},  // Windows-1252
        {"\xC0\x80", "\xC3\x80\xE2\x82\xAC"},              // an overlong form is not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // nor is a surrogate
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_file_to_utf8(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace core
