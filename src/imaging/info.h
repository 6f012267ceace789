// Image info entries: a map from name to a small variant value.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace imaging {

using Bytes = std::vector<uint8_t>;

struct InfoValue;
using InfoList = std::vector<InfoValue>;  // lists and tuples alike
using InfoMap = std::map<std::string, InfoValue, std::less<>>;

struct InfoValue {
    // int, double, text, bytes, list/tuple, nested map
    std::variant<int64_t, double, std::string, Bytes, InfoList, InfoMap> value;

    InfoValue() : value(int64_t{0}) {}
    InfoValue(int v) : value(int64_t{v}) {}
    InfoValue(int64_t v) : value(v) {}
    InfoValue(unsigned v) : value(int64_t{v}) {}
    InfoValue(double v) : value(v) {}
    InfoValue(const char* v) : value(std::string(v)) {}
    InfoValue(std::string v) : value(std::move(v)) {}
    InfoValue(Bytes v) : value(std::move(v)) {}
    InfoValue(InfoList v) : value(std::move(v)) {}
    InfoValue(InfoMap v) : value(std::move(v)) {}

    bool is_int() const { return std::holds_alternative<int64_t>(value); }
    bool is_double() const { return std::holds_alternative<double>(value); }
    bool is_number() const { return is_int() || is_double(); }
    bool is_text() const { return std::holds_alternative<std::string>(value); }
    bool is_bytes() const { return std::holds_alternative<Bytes>(value); }
    bool is_list() const { return std::holds_alternative<InfoList>(value); }
    bool is_map() const { return std::holds_alternative<InfoMap>(value); }

    // Accessors throw std::bad_variant_access on the wrong type, except as_double/as_int,
    // which accept either number type.
    int64_t as_int() const;
    double as_double() const;
    const std::string& as_text() const { return std::get<std::string>(value); }
    const Bytes& as_bytes() const { return std::get<Bytes>(value); }
    const InfoList& as_list() const { return std::get<InfoList>(value); }
    const InfoMap& as_map() const { return std::get<InfoMap>(value); }

    // A list of integers, e.g. (x, y) or (r, g, b).
    static InfoValue ints(std::initializer_list<int64_t> values);
    std::vector<int64_t> as_ints() const;

    bool operator==(const InfoValue& other) const { return value == other.value; }

    // A readable rendering for diagnostics: 12, 1.5, "text", b'...'(n bytes), (1, 2), {k: v}.
    std::string to_string() const;
};

}  // namespace imaging
