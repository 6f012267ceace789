// Text file bytes as the viewer and velumo-convert read them: UTF-16 with its mark, UTF-8 with
// or without one, else the host's code page.
#include "core/formats/text_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace core {
namespace {

using namespace std::string_literals;

// A stand-in for the host's code page that says which bytes reached it: "cp:" before them,
// and a refusal for bytes holding 0x81 (a byte Windows-1252 leaves undefined).
std::optional<std::string> marked_code_page(std::string_view bytes) {
    if (bytes.find('\x81') != std::string_view::npos) return std::nullopt;
    return "cp:" + std::string(bytes);
}

TEST(TextFileToUtf8, Utf16WithItsMarkUtf8WithOrWithoutItElseTheCodePage) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> text;
    } cases[] = {
        {"UTF-8 without a mark", "K\xC3\xA4se\r\n\xE2\x82\xAC", "K\xC3\xA4se\n\xE2\x82\xAC"},
        {"UTF-8 with its mark", "\xEF\xBB\xBFK\xC3\xA4se\r", "K\xC3\xA4se\n"},
        {"only the mark", "\xEF\xBB\xBF", ""},
        {"plain ASCII", "a\r\nb", "a\nb"},
        {"UTF-16 LE", "\xFF\xFEK\0\xE4\0\r\0\n\0\xAC\x20"s, "K\xC3\xA4\n\xE2\x82\xAC"},
        {"UTF-16 BE", "\xFE\xFF\0K\0\xE4\0\r\x20\xAC"s, "K\xC3\xA4\n\xE2\x82\xAC"},
        {"UTF-16 LE surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
        {"UTF-16 BE surrogate pair", "\xFE\xFF\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80"},
        {"UTF-16 lone surrogate", "\xFF\xFE\x3D\xD8\x41\0"s, "\xEF\xBF\xBD\x41"},
        {"UTF-16 odd last byte", "\xFF\xFE\x41\0\x42"s, "\x41\xEF\xBF\xBD"},
        {"cp1252 bytes go to the code page", "K\xE4se\r\n", "cp:K\xE4se\n"},
        {"an overlong form is not UTF-8", "\xC0\x80", "cp:\xC0\x80"},
        {"nor is a surrogate in UTF-8", "\xED\xA0\x80", "cp:\xED\xA0\x80"},
        {"nor a UTF-8 sequence cut short", "ab\xC3", "cp:ab\xC3"},
        {"refused by the code page", "\x81\xE4", std::nullopt},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_file_to_utf8(c.bytes, marked_code_page), c.text) << c.what;
}

TEST(TextFileToUtf8, Windows1252IsTheLastResortWithoutASystemCodePage) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"K\xE4se \x80 \x81\r\n", "K\xC3\xA4se \xE2\x82\xAC \xC2\x81\n"},
        {"\x93quoted\x94 \x96 \x9F", "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x93 \xC5\xB8"},
        {"\xEF\xBB\xBFK\xC3\xA4se", "K\xC3\xA4se"},
        {"\xFF\xFE\xE4\0"s, "\xC3\xA4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_file_to_utf8(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace core
