#include "core/file_size_text.h"

#include <cstdio>

namespace core {

std::string format_filesize(uint64_t n, std::string_view decimal_point) {
    static constexpr const char* UNITS[] = {"B", "KiB", "MiB", "GiB"};
    double value = static_cast<double>(n);
    size_t unit = 0;
    while (unit < 3 && value >= 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    char number[64];
    std::snprintf(number, sizeof number, "%3.2f", value);
    std::string text(number);
    if (size_t dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, decimal_point);
    return text + " " + UNITS[unit];
}

std::string group_digits(uint64_t n, std::string_view separator) {
    std::string digits = std::to_string(n);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += separator;
        text += digits[i];
    }
    return text;
}

}  // namespace core
