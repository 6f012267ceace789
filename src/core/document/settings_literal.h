// The literal text in which settings lists and dictionaries are stored, as one registry text
// each: "['jpeg_transform']", "{'left': 10, 'top': 20}". Texts are quoted with ' (or " when
// they hold a ' and no "), with backslash escapes for quotes, backslashes, line breaks, tabs
// and characters that would not show; True, False, None and decimal integers are plain.
// Reading also takes what a person might write by hand: any spacing, trailing commas, either
// quote, every escape form (\x.., \u...., \U........, octal, one letter).
//
// Texts are UTF-16, the unit of the registry's texts, so what is read is exactly what was
// stored, unpaired surrogates included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace core {

struct LiteralValue;
using LiteralList = std::vector<LiteralValue>;
// Insertion-ordered; a repeated key read from text keeps its first place and its last value.
using LiteralDict = std::vector<std::pair<std::u16string, LiteralValue>>;

struct LiteralValue {
    // std::monostate: None.
    std::variant<std::monostate, bool, int64_t, std::u16string, LiteralList, LiteralDict> value;

    LiteralValue() = default;
    LiteralValue(bool b) : value(b) {}
    LiteralValue(int i) : value(static_cast<int64_t>(i)) {}
    LiteralValue(int64_t i) : value(i) {}
    LiteralValue(const char16_t* s) : value(std::u16string(s)) {}
    LiteralValue(std::u16string s) : value(std::move(s)) {}
    LiteralValue(LiteralList l) : value(std::move(l)) {}
    LiteralValue(LiteralDict d) : value(std::move(d)) {}

    bool is_bool() const { return std::holds_alternative<bool>(value); }
    bool is_int() const { return std::holds_alternative<int64_t>(value); }
    bool is_text() const { return std::holds_alternative<std::u16string>(value); }
    bool is_list() const { return std::holds_alternative<LiteralList>(value); }
    bool is_dict() const { return std::holds_alternative<LiteralDict>(value); }
    bool as_bool() const { return std::get<bool>(value); }
    int64_t as_int() const { return std::get<int64_t>(value); }
    const std::u16string& as_text() const { return std::get<std::u16string>(value); }
    const LiteralList& as_list() const { return std::get<LiteralList>(value); }
    const LiteralDict& as_dict() const { return std::get<LiteralDict>(value); }

    bool operator==(const LiteralValue& other) const { return value == other.value; }
};

// The entry `key` of a dictionary, or null.
LiteralValue* find_literal(LiteralDict& dict, const std::u16string& key);
const LiteralValue* find_literal(const LiteralDict& dict, const std::u16string& key);

// The literal text of a value (lists and dictionaries with their elements).
std::u16string literal_text(const LiteralValue& value);
// Parses a literal text back; nothing when the text is not one literal (damaged, unfinished,
// followed by more text, nested deeper than any setting, or with an integer beyond 2^62).
std::optional<LiteralValue> parse_literal(const std::u16string& text);

}  // namespace core
