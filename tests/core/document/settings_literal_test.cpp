// The literal text of settings lists and dictionaries: quoting, escapes, hand-written forms
// and damaged texts.
#include "core/document/settings_literal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

using core::LiteralDict;
using core::LiteralList;
using core::LiteralValue;

namespace {

// The text for a failure message: ASCII as it is, anything else as \u escapes.
std::string printable(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out;
}

}  // namespace

TEST(SettingsLiteral, TextsAreQuotedAsExpected) {
    struct Case {
        LiteralValue value;
        std::u16string literal;
    };
    const Case cases[] = {
        {LiteralList{u"a", u"it's"}, u"['a', \"it's\"]"},
        {LiteralDict{{u"k", u""}}, u"{'k': ''}"},
        {LiteralList{u"both ' and \""}, u"['both \\' and \"']"},
        {LiteralList{u"a\tb\nc\rd\\"}, u"['a\\tb\\nc\\rd\\\\']"},
        {LiteralList{u"\x01\x7f\u00a0\u200b\ue000"}, u"['\\x01\\x7f\\xa0\\u200b\\ue000']"},
        {LiteralList{u"\u00e9\u4e2d"}, u"['\u00e9\u4e2d']"},
        {LiteralList{true, false, -7, LiteralList{}, LiteralDict{}}, u"[True, False, -7, [], {}]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::literal_text(c.value), c.literal);
        auto parsed = core::parse_literal(c.literal);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.value);
    }
}

TEST(SettingsLiteral, DamagedTextsDoNotParse) {
    for (const char16_t* text : {u"", u"[", u"['a'", u"{'a' 1}", u"[1,,2]", u"{1: 2}", u"['\\x4']",
                                 u"[1] x", u"nonsense", u"[99999999999999999999999]"})
        EXPECT_FALSE(core::parse_literal(text).has_value()) << printable(text);
    std::u16string deep(100000, u'[');
    EXPECT_FALSE(core::parse_literal(deep).has_value());
}

// Literals written by hand rather than by setting_literal: spacing, trailing commas, a
// repeated key, and every escape form.
TEST(SettingsLiteral, HandWrittenLiteralsParse) {
    struct Case {
        const char16_t* literal;
        std::optional<LiteralValue> value;
    };
    const Case cases[] = {
        {u" [ 1 ,\t2 , ] ", LiteralList{1, 2}},
        {u"[[],{},]", LiteralList{LiteralList{}, LiteralDict{}}},
        {u"{ 'a' : 1 , \"b\": None, 'a': 3, }", LiteralDict{{u"a", 3}, {u"b", LiteralValue()}}},
        {u"['\\a\\b\\f\\v\\'\\\"', \"\\101\\1010\"]", LiteralList{u"\a\b\f\v'\"", u"AA0"}},
        {u"['\\U0001F600\\u00e9\\x41', 'a\\\nb', '\\q']",
         LiteralList{u"\U0001F600\u00e9A", u"ab", u"\\q"}},
        {u"[,]", std::nullopt},
        {u"[1 2]", std::nullopt},
        {u"{'a': 1,,}", std::nullopt},
        {u"{,}", std::nullopt},
        {u"{'a': 1 'b': 2}", std::nullopt},
        {u"['\\U00110000']", std::nullopt},
        {u"['a\nb']", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::parse_literal(c.literal), c.value) << printable(c.literal);
}

// The values the program stores come back unchanged: texts with quotes, escapes and wide
// characters, nested lists, negative numbers.
TEST(SettingsLiteral, StoredValuesComeBackUnchanged) {
    const LiteralValue values[] = {
        LiteralDict{{u"left", 120}, {u"top", 80}, {u"width", 900}, {u"height", 700}},
        LiteralDict{{u"left", -2147483647 - 1}},
        LiteralList{u"a", u"it's", u"", u"tab\there", u"back\\slash", u"\u00e9\u4e2d",
                    u"\U0001F600", LiteralList{true, -5}},
    };
    for (const LiteralValue& value : values) {
        const std::u16string text = core::literal_text(value);
        EXPECT_EQ(core::parse_literal(text), value) << printable(text);
    }
}
