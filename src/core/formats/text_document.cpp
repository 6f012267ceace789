// Plain text as a picture.
#include "core/formats/text_document.h"

#include <cstdint>
#include <cstdlib>

#include "imaging/image.h"

namespace core {

namespace {

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr char32_t REPLACEMENT = 0xFFFD;

// UTF-16 code units after the byte-order mark, paired surrogates joined.
std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
    auto unit = [&](size_t i) -> char32_t {
        const auto a = static_cast<uint8_t>(bytes[i]);
        const auto b = static_cast<uint8_t>(bytes[i + 1]);
        return big_endian ? char32_t(a) << 8 | b : char32_t(b) << 8 | a;
    };
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    const size_t units = bytes.size() / 2;
    for (size_t k = 0; k < units; ++k) {
        const char32_t u = unit(2 * k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const char32_t low = unit(2 * k + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? REPLACEMENT : u);
    }
    if (bytes.size() % 2) append_utf8(out, REPLACEMENT);
    return out;
}

std::string with_line_feeds(std::string_view text) {
    std::string lines;
    lines.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            lines += text[i];
        }
    }
    return lines;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<uint8_t>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int n;
        char32_t cp;
        if (b >= 0xC2 && b <= 0xDF)
            n = 1, cp = b & 0x1F;
        else if (b >= 0xE0 && b <= 0xEF)
            n = 2, cp = b & 0x0F;
        else if (b >= 0xF0 && b <= 0xF4)
            n = 3, cp = b & 0x07;
        else
            return false;
        if (i + static_cast<size_t>(n) >= s.size()) return false;
        for (int k = 1; k <= n; ++k) {
            const auto c = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += static_cast<size_t>(n) + 1;
    }
    return true;
}

// Windows-1252 bytes 0x80..0x9F; the five bytes the code page leaves undefined map to the C1
// controls of the same value, as Windows itself converts them.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

imaging::Image render_text(std::string_view text, const imaging::Font& font) {
    std::string expanded;
    expanded.reserve(text.size());
    for (char c : text) {
        if (c == '\t')
            expanded += "   ";
        else
            expanded += c;
    }
    imaging::TextBox box = imaging::text_bbox(expanded, font);
    imaging::Image img =
        imaging::Image::filled(imaging::Mode::L, box.right + 2 * TEXT_MARGIN,
                               box.bottom + 2 * TEXT_MARGIN, imaging::Pixel::of({255}));
    imaging::draw_text(img, TEXT_MARGIN, TEXT_MARGIN, expanded, font, imaging::Pixel::of({0}));
    return img;
}

std::string windows_1252_to_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 2);
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        append_utf8(text, b >= 0x80 && b < 0xA0 ? CP1252_HIGH[b - 0x80] : char32_t{b});
    }
    return text;
}

std::optional<std::string> text_file_to_utf8(std::string_view bytes,
                                             const CodePageDecode& code_page) {
    // The UTF-16 marks are not valid UTF-8 (0xFE and 0xFF never occur in it), so the order of
    // the tests does not matter.
    if (bytes.starts_with("\xFF\xFE"))
        return with_line_feeds(utf16_to_utf8(bytes.substr(2), false));
    if (bytes.starts_with("\xFE\xFF")) return with_line_feeds(utf16_to_utf8(bytes.substr(2), true));
    if (is_utf8(bytes)) {
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
        return with_line_feeds(bytes);
    }
    std::optional<std::string> text = code_page(bytes);
    if (!text) return std::nullopt;
    return with_line_feeds(*text);
}

std::string text_file_to_utf8(std::string_view bytes) {
    return *text_file_to_utf8(bytes, [](std::string_view b) -> std::optional<std::string> {
        return windows_1252_to_utf8(b);
    });
}

std::vector<std::filesystem::path> monospaced_font_files() {
#ifdef _WIN32
    std::filesystem::path fonts = "C:\\Windows\\Fonts";
    if (const char* windir = std::getenv("WINDIR"); windir && *windir)
        fonts = std::filesystem::path(windir) / "Fonts";
    return {fonts / "consola.ttf", fonts / "cour.ttf"};
#else
    return {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
            "/usr/share/fonts/TTF/DejaVuSansMono.ttf", "/usr/share/fonts/dejavu/DejaVuSansMono.ttf",
            "/usr/local/share/fonts/DejaVuSansMono.ttf"};
#endif
}

}  // namespace core
