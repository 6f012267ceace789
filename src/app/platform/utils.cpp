// Text conversions between the image library (UTF-8) and Windows (UTF-16, ANSI code page).
#include "app/platform/utils.h"

#include "core/file_size_text.h"
#include "core/formats/text_document.h"

#include <windows.h>

#include <climits>

namespace {

std::optional<std::wstring> decode(UINT code_page, DWORD flags, std::string_view bytes) {
    if (bytes.empty()) return std::wstring();
    if (bytes.size() > INT_MAX) return std::nullopt;
    const int n = static_cast<int>(bytes.size());
    int count = MultiByteToWideChar(code_page, flags, bytes.data(), n, nullptr, 0);
    if (count <= 0) return std::nullopt;
    std::wstring out(static_cast<size_t>(count), L'\0');
    if (MultiByteToWideChar(code_page, flags, bytes.data(), n, out.data(), count) != count)
        return std::nullopt;
    return out;
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
    return decode(CP_UTF8, 0, utf8).value_or(std::wstring());
}

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty() || wide.size() > INT_MAX) return {};
    const int n = static_cast<int>(wide.size());
    int count = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    if (count <= 0) return {};
    std::string out(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), count, nullptr, nullptr);
    return out;
}

std::optional<std::string> ansi_to_utf8(std::string_view bytes) {
    std::optional<std::wstring> wide = decode(CP_ACP, MB_ERR_INVALID_CHARS, bytes);
    if (!wide) return std::nullopt;
    return to_utf8(*wide);
}

std::optional<std::string> system_text_to_utf8(std::string_view bytes) {
    return core::text_file_to_utf8(bytes, ansi_to_utf8);
}

namespace {

// One of the user's number separators (LOCALE_SDECIMAL, LOCALE_STHOUSAND) as UTF-8. The
// process locale stays "C", so settings and numbers in files keep their point.
std::string user_separator(LCTYPE which, const char* fallback) {
    wchar_t text[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, which, text, 8) <= 1) return fallback;
    return to_utf8(text);
}

}  // namespace

std::wstring format_filesize(uint64_t n) {
    return to_wide(core::format_filesize(n, user_separator(LOCALE_SDECIMAL, ".")));
}

std::wstring format_grouped(uint64_t n) {
    return to_wide(core::group_digits(n, user_separator(LOCALE_STHOUSAND, ",")));
}

std::string user_decimal_point() {
    return user_separator(LOCALE_SDECIMAL, ".");
}

std::string user_thousands_separator() {
    return user_separator(LOCALE_STHOUSAND, ",");
}
