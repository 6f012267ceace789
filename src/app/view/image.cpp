// Images and Windows bitmaps.
#include "app/view/image.h"

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/utils.h"
#include "core/formats/text_document.h"
#include "core/view/color_management.h"
#include "core/view/display_bitmap.h"
#include "imaging/checked.h"
#include "imaging/error.h"
#include "imaging/file_io.h"
#include "imaging/ops/palette_match.h"
#include "imaging/ops/text.h"

imaging::Rgb BG_COLOR{0, 0, 255};
std::atomic<bool> COLOR_MANAGEMENT{true};
std::atomic<bool> AUTO_ROTATE{true};

const imaging::Bytes& monitor_profile() {
    static const imaging::Bytes profile = [] {
        imaging::Bytes bytes;
        HDC screen = GetDC(nullptr);
        if (!screen) return bytes;
        wchar_t path[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (GetICMProfileW(screen, &size, path)) {
            try {
                bytes = imaging::read_file(std::filesystem::path(path));
            } catch (const imaging::Error&) {
                // A profile that cannot be read leaves sRGB.
            }
        }
        ReleaseDC(nullptr, screen);
        return bytes;
    }();
    return profile;
}

namespace {

// The header of a top-down DIB of `bits` per pixel.
BITMAPINFO dib_header(int width, int height, WORD bits, WORD planes, DWORD image_size) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = planes;
    bmi.bmiHeader.biBitCount = bits;
    bmi.bmiHeader.biCompression = BI_RGB;
    bmi.bmiHeader.biSizeImage = image_size;
    return bmi;
}

using core::TEXT_FONT_SIZE;

std::optional<std::filesystem::path> system_font_file(const wchar_t* name) {
    wchar_t windows[MAX_PATH] = {};
    UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::nullopt;
    std::filesystem::path path = std::filesystem::path(windows) / L"Fonts" / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

// The TrueType data of an installed monospaced font, asked from GDI, which knows the fonts
// of the fonts folder and, under Wine, those of the host. Empty when none is found.
std::vector<uint8_t> monospaced_font_data() {
    static const wchar_t* const FACES[] = {L"Consolas", L"Courier New", L"DejaVu Sans Mono",
                                           L"Liberation Mono", L"Lucida Console"};
    winapp::ScopedMemoryDC dc(nullptr);
    for (const wchar_t* face : FACES) {
        LOGFONTW lf{};
        lf.lfHeight = -TEXT_FONT_SIZE;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        winapp::ScopedFont font(CreateFontIndirectW(&lf));
        if (!font) continue;
        winapp::ScopedSelect select(dc.get(), font.get());
        // GDI substitutes another font for a missing face; only the face asked for counts.
        wchar_t got[LF_FACESIZE] = {};
        GetTextFaceW(dc.get(), LF_FACESIZE, got);
        if (_wcsicmp(got, face) != 0) continue;
        DWORD size = GetFontData(dc.get(), 0, 0, nullptr, 0);
        if (size == GDI_ERROR || size == 0) continue;
        std::vector<uint8_t> data(size);
        if (GetFontData(dc.get(), 0, 0, data.data(), size) != size) continue;
        return data;
    }
    return {};
}

}  // namespace

const imaging::Font& text_font() {
    // Loaded once, on whichever thread first needs it; a failure is tried again next time.
    static const imaging::Font font = [] {
        if (std::optional<std::filesystem::path> path = system_font_file(L"consola.ttf"))
            return imaging::Font::load(*path, TEXT_FONT_SIZE);
        std::vector<uint8_t> data = monospaced_font_data();
        if (data.empty()) throw imaging::Error("no monospaced TrueType font is installed");
        return imaging::Font::from_memory(std::move(data), TEXT_FONT_SIZE);
    }();
    return font;
}

core::TextReading text_reading() {
    return {system_text_to_utf8, text_font};
}

DisplayBitmap image_to_hbitmap(const imaging::Image& img) {
    return image_to_hbitmap(img, BG_COLOR);
}

DisplaySection make_display_section(int width, int height, bool touch_pages) {
    if (width < 1 || height < 1) throw imaging::Error("no picture to display");
    const size_t stride = core::display_stride(width);
    const size_t size = imaging::checked_mul(stride, static_cast<size_t>(height));
    if (size > 0xFFFFFFFFu) throw imaging::Error("image too large to display");
    BITMAPINFO bmi = dib_header(width, height, 24, 1, static_cast<DWORD>(size));
    void* bits = nullptr;
    winapp::ScopedBitmap bitmap(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) throw imaging::OutOfMemory("not enough memory to display the image");
    if (touch_pages) {
        // Fresh pages read as zero; writing a zero makes each one present.
        volatile uint8_t* page = static_cast<uint8_t*>(bits);
        for (size_t at = 0; at < size; at += 4096)
            page[at] = 0;
    }
    return {std::move(bitmap), static_cast<uint8_t*>(bits), width, height};
}

DisplayBitmap image_to_hbitmap(const imaging::Image& img, imaging::Rgb background) {
    return image_to_hbitmap(img, background, DisplaySection{});
}

DisplayBitmap image_to_hbitmap(const imaging::Image& img, imaging::Rgb background,
                               DisplaySection&& ahead) {
    imaging::require_pixels(img, "image_to_hbitmap");
    DisplaySection section =
        ahead.handle && ahead.width == img.width() && ahead.height == img.height()
            ? std::move(ahead)
            : make_display_section(img.width(), img.height());
    const size_t stride = core::display_stride(img.width());
    // The section's own memory takes the rows directly: one pass over the pixels, no
    // intermediate image and no copy through SetDIBits.
    // A picture without a profile goes the plain way: no profile lookup, no extra work.
    if (COLOR_MANAGEMENT && img.info_get("icc_profile"))
        core::write_managed_display_rows(img, background, section.bits, stride, monitor_profile());
    else
        core::write_display_rows(img, background, section.bits, stride);
    GdiFlush();
    return {std::move(section.handle), RowOrder::top_down};
}

imaging::Image hbitmap_to_image(HBITMAP h_bitmap) {
    BITMAP bm{};
    if (!GetObjectW(h_bitmap, sizeof bm, &bm)) throw imaging::Error("not a bitmap");
    imaging::check_pixel_budget(bm.bmWidth, bm.bmHeight);
    const size_t size =
        imaging::checked_mul(static_cast<size_t>(bm.bmWidth), 4, static_cast<size_t>(bm.bmHeight));
    BITMAPINFO bmi = dib_header(bm.bmWidth, bm.bmHeight, 32, bm.bmPlanes, static_cast<DWORD>(size));
    std::vector<uint8_t> buffer(size);
    {
        winapp::ScopedMemoryDC dc(nullptr);
        GetDIBits(dc.get(), h_bitmap, 0, static_cast<UINT>(bm.bmHeight), buffer.data(), &bmi,
                  DIB_RGB_COLORS);
    }
    imaging::Image img(imaging::Mode::RGB, bm.bmWidth, bm.bmHeight);
    const size_t row_bytes = 4 * static_cast<size_t>(bm.bmWidth);
    for (int y = 0; y < bm.bmHeight; ++y) {
        const uint8_t* in = buffer.data() + row_bytes * static_cast<size_t>(y);
        uint8_t* out = img.row(y);
        for (int x = 0; x < bm.bmWidth; ++x) {
            out[3 * x] = in[4 * x + 2];
            out[3 * x + 1] = in[4 * x + 1];
            out[3 * x + 2] = in[4 * x];
        }
    }
    return img;
}

imaging::Image text_to_image(std::string_view text) {
    return core::render_text(text, text_font());
}

int get_closest_palette_color(COLORREF colorref, const imaging::Image& img) {
    return imaging::get_closest_palette_color(img, CR_TO_RGB(colorref));
}
