// Numbers typed into dialog edits.
#include "core/dialog_input.h"

#include "imaging/checked.h"

namespace core {
namespace {

bool is_blank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

}  // namespace

std::wstring_view leading_chars(std::wstring_view text, size_t max_chars) {
    return text.substr(0, max_chars);
}

std::optional<long long> parse_whole_number(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    const size_t digits_start = i;
    long long value = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
        // 18 digits always fit in a long long; no dialog takes more.
        if (i - digits_start >= 18) return std::nullopt;
        value = value * 10 + (text[i] - L'0');
        ++i;
    }
    if (i == digits_start) return std::nullopt;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    if (i != text.size()) return std::nullopt;
    return negative ? -value : value;
}

bool fits_pixel_budget(long long width, long long height) {
    try {
        imaging::check_pixel_budget(width, height);
        return true;
    } catch (const imaging::Error&) {
        return false;
    }
}

}  // namespace core
