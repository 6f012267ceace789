// velumo-convert's batch rules (see batch_convert.h).
#include "core/formats/batch_convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/adjust/resize_image.h"
#include "core/dialog_input.h"
#include "imaging/error.h"

namespace core {
namespace {

namespace fs = std::filesystem;

char fold(char c, bool ignore_case) {
    return ignore_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool has_wildcard(const fs::path& p) {
    const std::u8string name = p.filename().u8string();
    return name.find(u8'*') != std::u8string::npos || name.find(u8'?') != std::u8string::npos;
}

std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

constexpr long long MAX_SIDE = 1000000;

std::optional<long long> side(std::string_view text) {
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 1 || v > MAX_SIDE)
        return std::nullopt;
    return v;
}

std::optional<SizeRequest> parse_box(std::string_view text, bool sides_optional) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    const std::string_view w = text.substr(0, x), h = text.substr(x + 1);
    SizeRequest r;
    if (!(sides_optional && w.empty())) {
        auto v = side(w);
        if (!v) return std::nullopt;
        r.width = *v;
    }
    if (!(sides_optional && h.empty())) {
        auto v = side(h);
        if (!v) return std::nullopt;
        r.height = *v;
    }
    if (r.width == 0 && r.height == 0) return std::nullopt;
    return r;
}

long long scaled(long long value, double factor) {
    return std::max(1LL, std::llround(static_cast<double>(value) * factor));
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name, bool ignore_case) {
    // Greedy matching with one backtrack point: linear in practice, never exponential.
    size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || fold(pattern[p], ignore_case) == fold(name[n], ignore_case))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::vector<fs::path> expand_inputs(const std::vector<fs::path>& inputs, bool ignore_case,
                                    std::vector<fs::path>& unmatched) {
    std::vector<fs::path> files;
    for (const fs::path& input : inputs) {
        if (!has_wildcard(input)) {
            files.push_back(input);
            continue;
        }
        const fs::path folder = input.has_parent_path() ? input.parent_path() : fs::path(".");
        const std::string pattern = utf8(input.filename());
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code type_ec;
            if (!it->is_regular_file(type_ec)) continue;
            if (wildcard_match(pattern, utf8(it->path().filename()), ignore_case))
                found.push_back(input.has_parent_path() ? it->path() : it->path().filename());
        }
        if (found.empty()) unmatched.push_back(input);
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

std::string output_name(std::string_view pattern, std::string_view stem, std::string_view ext,
                        int number) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '}') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '}') {
                out += '}';
                ++i;
                continue;
            }
            throw imaging::Error("name pattern: '}' without '{' (write }} for a brace)");
        }
        if (c != '{') {
            out += c;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        const size_t close = pattern.find('}', i);
        if (close == std::string_view::npos) throw imaging::Error("name pattern: unclosed '{'");
        const std::string_view field = pattern.substr(i + 1, close - i - 1);
        if (field == "name") {
            out += stem;
        } else if (field == "ext") {
            out += ext;
        } else if (field == "n") {
            out += std::to_string(number);
        } else if (field.size() == 3 && field.substr(0, 2) == "n:" && field[2] >= '1' &&
                   field[2] <= '9') {
            std::string digits = std::to_string(number);
            const size_t width = static_cast<size_t>(field[2] - '0');
            if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
            out += digits;
        } else {
            throw imaging::Error("name pattern: unknown field {" + std::string(field) +
                                 "} (use {name}, {ext}, {n} or {n:3})");
        }
        i = close;
    }
    if (out.empty() || out == "." || out == "..")
        throw imaging::Error("name pattern gives an empty file name");
    if (out.find_first_of("/\\") != std::string::npos)
        throw imaging::Error("name pattern gives a name with a folder in it: " + out);
    return out;
}

void check_name_pattern(std::string_view pattern) {
    output_name(pattern, "a", "png", 1);
}

std::optional<SizeRequest> parse_resize(std::string_view text) {
    if (!text.empty() && text.back() == '%') {
        double v = 0;
        const std::string_view number = text.substr(0, text.size() - 1);
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
        if (ec != std::errc() || end != number.data() + number.size() || !(v > 0) || v > 10000)
            return std::nullopt;
        SizeRequest r;
        r.kind = SizeRequest::Percent;
        r.percent = v;
        return r;
    }
    return parse_box(text, true);
}

std::optional<SizeRequest> parse_fit(std::string_view text) {
    auto r = parse_box(text, false);
    if (r) r->kind = SizeRequest::Fit;
    return r;
}

PixelSize requested_size(const SizeRequest& r, int width, int height) {
    long long w = width, h = height;
    switch (r.kind) {
        case SizeRequest::Percent:
            w = scaled(width, r.percent / 100.0);
            h = scaled(height, r.percent / 100.0);
            break;
        case SizeRequest::Exact:
            if (r.width && r.height) {
                w = r.width;
                h = r.height;
            } else if (r.width) {
                w = r.width;
                h = scaled(height, static_cast<double>(r.width) / width);
            } else {
                h = r.height;
                w = scaled(width, static_cast<double>(r.height) / height);
            }
            break;
        case SizeRequest::Fit: {
            // The side that hits the box first decides; the other follows the aspect ratio.
            const double factor = std::min(static_cast<double>(r.width) / width,
                                           static_cast<double>(r.height) / height);
            w = std::min(r.width, scaled(width, factor));
            h = std::min(r.height, scaled(height, factor));
            break;
        }
    }
    if (!fits_pixel_budget(w, h))
        throw imaging::Error("resize: " + std::to_string(w) + " x " + std::to_string(h) +
                             " is over the pixel budget");
    return {static_cast<int>(w), static_cast<int>(h)};
}

std::optional<int> resample_filter_index(std::string_view name) {
    for (size_t i = 0; i < RESAMPLE_FILTERS.size(); ++i) {
        const std::string_view f = RESAMPLE_FILTERS[i];
        if (f.size() == name.size() &&
            std::equal(f.begin(), f.end(), name.begin(),
                       [](char a, char b) { return fold(a, true) == fold(b, true); }))
            return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace core
