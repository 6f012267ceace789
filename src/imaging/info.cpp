// Image info entries: conversions and a readable rendering.
#include "imaging/info.h"

#include <cstdio>

namespace imaging {

// Truncates a double toward zero, so 2.9 gives 2 and -2.9 gives -2; text, bytes, lists and maps
// make std::get throw std::bad_variant_access.
int64_t InfoValue::as_int() const {
    if (auto* d = std::get_if<double>(&value)) return static_cast<int64_t>(*d);
    return std::get<int64_t>(value);
}

// An int64 becomes the nearest double, so integers beyond 2^53 may lose their lowest digits.
double InfoValue::as_double() const {
    if (auto* i = std::get_if<int64_t>(&value)) return static_cast<double>(*i);
    return std::get<double>(value);
}

InfoValue InfoValue::ints(std::initializer_list<int64_t> values) {
    InfoList list;
    list.reserve(values.size());
    for (int64_t v : values)
        list.emplace_back(v);
    return InfoValue(std::move(list));
}

// Throws std::bad_variant_access when the value is not a list or an item is not a number; double
// items are truncated as in as_int.
std::vector<int64_t> InfoValue::as_ints() const {
    std::vector<int64_t> out;
    for (const auto& item : as_list())
        out.push_back(item.as_int());
    return out;
}

// Renders nested lists and maps recursively; map keys come out in sorted order because InfoMap is
// a std::map. "%g" keeps six significant digits, so 1.23456789 prints as 1.23457. Text is quoted
// without escaping inner quotes.
std::string InfoValue::to_string() const {
    struct Visitor {
        std::string operator()(int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%g", v);
            return buf;
        }
        std::string operator()(const std::string& v) const { return "\"" + v + "\""; }
        std::string operator()(const Bytes& v) const {
            return "<" + std::to_string(v.size()) + " bytes>";
        }
        std::string operator()(const InfoList& v) const {
            std::string s = "(";
            for (size_t i = 0; i < v.size(); ++i)
                s += (i ? ", " : "") + v[i].to_string();
            return s + ")";
        }
        std::string operator()(const InfoMap& v) const {
            std::string s = "{";
            bool first = true;
            for (const auto& [k, item] : v) {
                s += (first ? "" : ", ") + k + ": " + item.to_string();
                first = false;
            }
            return s + "}";
        }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace imaging
