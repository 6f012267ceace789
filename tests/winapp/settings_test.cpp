#include "winapp/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using winapp::SettingDict;
using winapp::SettingList;
using winapp::Settings;
using winapp::SettingValue;

namespace {

// A key of its own per test process, removed again at the end.
class SettingsKey : public ::testing::Test {
  protected:
    void SetUp() override {
        name_ = L"VelumoSettingsTest" + std::to_wstring(GetCurrentProcessId());
        RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + name_).c_str());
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + name_).c_str()); }

    void write_raw(const wchar_t* value, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        RegCreateKeyW(HKEY_CURRENT_USER, (L"Software\\" + name_).c_str(), &key);
        RegSetValueExW(key, value, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
    void write_text(const wchar_t* value, const std::wstring& text) {
        write_raw(value, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
    }
    std::wstring read_text(const wchar_t* value) {
        wchar_t buffer[4096] = {};
        DWORD size = sizeof buffer;
        RegGetValueW(HKEY_CURRENT_USER, (L"Software\\" + name_).c_str(), value, RRF_RT_REG_SZ,
                     nullptr, buffer, &size);
        return buffer;
    }

    std::wstring name_;
};

SettingDict app_defaults() {
    return SettingDict{
        {L"window", SettingDict{{L"left", CW_USEDEFAULT},
                                {L"top", CW_USEDEFAULT},
                                {L"width", CW_USEDEFAULT},
                                {L"height", CW_USEDEFAULT}}},
        {L"bg_color", 0x444444},
        {L"plugins", SettingList{L"jpeg_transform"}},
        {L"bgcolor_new", 0xFFFFFF},
        {L"use_dark", false},
        {L"show_toolbar", true},
        {L"resize_window", true},
        {L"ask_save", false},
    };
}

}  // namespace

TEST_F(SettingsKey, FirstStartKeepsDefaultsAndSaveCreatesTheKey) {
    Settings settings(name_);
    SettingDict state = app_defaults();
    EXPECT_FALSE(settings.load(state));
    EXPECT_EQ(state, app_defaults());
    EXPECT_TRUE(settings.save(state));
    SettingDict again = app_defaults();
    EXPECT_TRUE(settings.load(again));
    EXPECT_EQ(again, app_defaults());
    EXPECT_EQ(read_text(L"window"),
              L"{'left': -2147483648, 'top': -2147483648, 'width': -2147483648, "
              L"'height': -2147483648}");
    EXPECT_EQ(read_text(L"plugins"), L"['jpeg_transform']");
}

TEST_F(SettingsKey, EveryTypeRoundTrips) {
    Settings settings(name_);
    SettingDict saved = {
        {L"window", SettingDict{{L"left", 120}, {L"top", 80}, {L"width", 900}, {L"height", 700}}},
        {L"bg_color", 0x123456},
        {L"plugins", SettingList{L"a", L"it's", L"", L"tab\there", L"back\\slash", L"\u00e9\u4e2d",
                                 SettingList{true, -5}}},
        {L"use_dark", true},
        {L"name", L"K\u00e4se \"quoted\""},
        {L"negative", -1},
    };
    settings.save(saved);
    SettingDict loaded = {
        {L"window", SettingDict{}}, {L"bg_color", 0}, {L"plugins", SettingList{}},
        {L"use_dark", false},       {L"name", L""},   {L"negative", 0},
    };
    ASSERT_TRUE(settings.load(loaded));
    for (size_t i = 0; i < saved.size() - 1; ++i)
        EXPECT_EQ(loaded[i].second, saved[i].second) << i;
    // A negative integer entry is a DWORD: it comes back as its value plus 2^32.
    EXPECT_EQ(loaded.back().second.as_int(), 4294967295LL);
}

TEST(SettingsLiteral, TextsAreQuotedAsExpected) {
    struct Case {
        SettingValue value;
        std::wstring literal;
    };
    const Case cases[] = {
        {SettingList{L"a", L"it's"}, L"['a', \"it's\"]"},
        {SettingDict{{L"k", L""}}, L"{'k': ''}"},
        {SettingList{L"both ' and \""}, L"['both \\' and \"']"},
        {SettingList{L"a\tb\nc\rd\\"}, L"['a\\tb\\nc\\rd\\\\']"},
        {SettingList{L"\x01\x7f\u00a0\u200b\ue000"}, L"['\\x01\\x7f\\xa0\\u200b\\ue000']"},
        {SettingList{L"\u00e9\u4e2d"}, L"['\u00e9\u4e2d']"},
        {SettingList{true, false, -7, SettingList{}, SettingDict{}}, L"[True, False, -7, [], {}]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(winapp::setting_literal(c.value), c.literal);
        auto parsed = winapp::parse_setting_literal(c.literal);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.value);
    }
}

TEST(SettingsLiteral, DamagedTextsDoNotParse) {
    for (const wchar_t* text : {L"", L"[", L"['a'", L"{'a' 1}", L"[1,,2]", L"{1: 2}", L"['\\x4']",
                                L"[1] x", L"nonsense", L"[99999999999999999999999]"})
        EXPECT_FALSE(winapp::parse_setting_literal(text).has_value()) << text;
    std::wstring deep(100000, L'[');
    EXPECT_FALSE(winapp::parse_setting_literal(deep).has_value());
}

// Literals written by hand rather than by setting_literal: spacing, trailing commas, a
// repeated key, and every escape form.
TEST(SettingsLiteral, HandWrittenLiteralsParse) {
    struct Case {
        const wchar_t* literal;
        std::optional<SettingValue> value;
    };
    const Case cases[] = {
        {L" [ 1 ,\t2 , ] ", SettingList{1, 2}},
        {L"[[],{},]", SettingList{SettingList{}, SettingDict{}}},
        {L"{ 'a' : 1 , \"b\": None, 'a': 3, }", SettingDict{{L"a", 3}, {L"b", SettingValue()}}},
        {L"['\\a\\b\\f\\v\\'\\\"', \"\\101\\1010\"]", SettingList{L"\a\b\f\v'\"", L"AA0"}},
        {L"['\\U0001F600\\u00e9\\x41', 'a\\\nb', '\\q']",
         SettingList{L"\U0001F600\u00e9A", L"ab", L"\\q"}},
        {L"[,]", std::nullopt},
        {L"[1 2]", std::nullopt},
        {L"{'a': 1,,}", std::nullopt},
        {L"{,}", std::nullopt},
        {L"{'a': 1 'b': 2}", std::nullopt},
        {L"['\\U00110000']", std::nullopt},
        {L"['a\nb']", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(winapp::parse_setting_literal(c.literal), c.value) << c.literal;
}

TEST_F(SettingsKey, WrongTypesAndDamagedValuesKeepDefaults) {
    DWORD seven = 7;
    write_raw(L"flag", REG_DWORD, &seven, 4);
    write_text(L"one_char", L"A");  // 4 bytes with its NUL, the size of a number
    write_text(L"long_text_as_int", L"ABCDEF");
    write_text(L"dict_damaged", L"{'left': 1, ");
    write_text(L"dict_given_list", L"[1, 2]");
    write_raw(L"text_as_dword", REG_DWORD, &seven, 4);
    write_text(L"fits", std::wstring(1011, L'x'));
    write_text(L"too_long", std::wstring(1012, L'y'));
    SettingDict state = {
        {L"flag", false},
        {L"one_char", 5},
        {L"long_text_as_int", 5},
        {L"dict_damaged", SettingDict{{L"left", 3}}},
        {L"dict_given_list", SettingDict{{L"left", 3}}},
        {L"text_as_dword", L"default"},
        {L"fits", L""},
        {L"too_long", L"default"},
        {L"missing", 9},
        {L"other", SettingValue()},
    };
    ASSERT_TRUE(Settings(name_).load(state));
    EXPECT_TRUE(winapp::find_setting(state, L"flag")->as_bool());
    // A value of the wrong registry type is never read as raw bytes: the default stays.
    EXPECT_EQ(winapp::find_setting(state, L"one_char")->as_int(), 5);
    EXPECT_EQ(winapp::find_setting(state, L"long_text_as_int")->as_int(), 5);
    EXPECT_EQ(winapp::find_setting(state, L"dict_damaged")->as_dict(), (SettingDict{{L"left", 3}}));
    EXPECT_EQ(winapp::find_setting(state, L"dict_given_list")->as_dict(),
              (SettingDict{{L"left", 3}}));
    EXPECT_EQ(winapp::find_setting(state, L"text_as_dword")->as_text(), L"default");
    EXPECT_EQ(winapp::find_setting(state, L"fits")->as_text().size(), 1011u);
    EXPECT_EQ(winapp::find_setting(state, L"too_long")->as_text(), L"default");
    EXPECT_EQ(winapp::find_setting(state, L"missing")->as_int(), 9);
}
