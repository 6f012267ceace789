/*
 * Tests the registry-backed Settings store against a per-process key under
 * HKEY_CURRENT_USER\Software, which the fixture deletes before and after each test. Each test
 * either saves through Settings or writes raw registry values, then loads into a SettingDict of
 * defaults. The type of each default decides how the stored value is read back. load returns false
 * while the key does not exist. The cases cover the first start, a round trip of each value type,
 * and values whose registry type or length does not fit, which leave the default in place.
 */
#include "winapp/settings.h"

#include <gtest/gtest.h>

#include <string>

using winapp::SettingDict;
using winapp::Settings;
using winapp::SettingValue;

namespace {

// A key of its own per test process, removed again at the end.
class SettingsKey : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side from sharing a key, and
        // deleting first clears anything an interrupted earlier run left behind.
        name_ = L"VelumoSettingsTest" + std::to_wstring(GetCurrentProcessId());
        RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + name_).c_str());
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + name_).c_str()); }

    // Writes a value straight through the Win32 API, past Settings, so load can be fed registry
    // types and sizes it would not write itself; RegCreateKeyW opens the key and creates it when
    // needed.
    void write_raw(const wchar_t* value, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        RegCreateKeyW(HKEY_CURRENT_USER, (L"Software\\" + name_).c_str(), &key);
        RegSetValueExW(key, value, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
    void write_text(const wchar_t* value, const std::wstring& text) {
        // The size is in bytes and includes the terminating NUL: "A" is (1 + 1) * 2 = 4 bytes.
        write_raw(value, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
    }
    std::wstring read_text(const wchar_t* value) {
        // The zeroed buffer makes a read that fails come back as empty text; values longer than
        // 4096 characters are not expected here.
        wchar_t buffer[4096] = {};
        DWORD size = sizeof buffer;
        RegGetValueW(HKEY_CURRENT_USER, (L"Software\\" + name_).c_str(), value, RRF_RT_REG_SZ,
                     nullptr, buffer, &size);
        return buffer;
    }

    std::wstring name_;
};

// Defaults of the kinds a program keeps: integers, text and booleans.
SettingDict app_defaults() {
    return SettingDict{
        {L"bg_color", 0x444444}, {L"name", L"Velumo"},    {L"bgcolor_new", 0xFFFFFF},
        {L"use_dark", false},    {L"show_toolbar", true}, {L"resize_window", true},
        {L"ask_save", false},
    };
}

}  // namespace

TEST_F(SettingsKey, FirstStartKeepsDefaultsAndSaveCreatesTheKey) {
    Settings settings(name_);
    SettingDict state = app_defaults();
    // With no key yet, load reports false and leaves every default as it was.
    EXPECT_FALSE(settings.load(state));
    EXPECT_EQ(state, app_defaults());
    EXPECT_TRUE(settings.save(state));
    SettingDict again = app_defaults();
    EXPECT_TRUE(settings.load(again));
    EXPECT_EQ(again, app_defaults());
    // Reading the raw value shows that text is stored as REG_SZ.
    EXPECT_EQ(read_text(L"name"), L"Velumo");
}

TEST_F(SettingsKey, EveryTypeRoundTrips) {
    Settings settings(name_);
    // The text values carry quotes, a tab and non-ASCII characters, which must come back
    // unchanged.
    SettingDict saved = {
        {L"bg_color", 0x123456}, {L"plugins", L"['a', \"it's\"]"},
        {L"use_dark", true},     {L"name", L"K\u00e4se \"quoted\" tab\there \u4e2d"},
        {L"negative", -1},
    };
    settings.save(saved);
    // Each default has the type of the saved value, so every entry is read back as the type it was
    // saved with.
    SettingDict loaded = {
        {L"bg_color", 0}, {L"plugins", L""}, {L"use_dark", false}, {L"name", L""}, {L"negative", 0},
    };
    ASSERT_TRUE(settings.load(loaded));
    // The last entry, "negative", is checked on its own below.
    for (size_t i = 0; i < saved.size() - 1; ++i)
        EXPECT_EQ(loaded[i].second, saved[i].second) << i;
    // A negative integer entry is a DWORD: it comes back as its value plus 2^32.
    EXPECT_EQ(loaded.back().second.as_int(), 4294967295LL);
}

TEST_F(SettingsKey, WrongTypesAndDamagedValuesKeepDefaults) {
    DWORD seven = 7;
    // A DWORD of 7 read into a boolean default counts as true (checked below).
    write_raw(L"flag", REG_DWORD, &seven, 4);
    write_text(L"one_char", L"A");  // 4 bytes with its NUL, the size of a number
    write_text(L"long_text_as_int", L"ABCDEF");
    write_raw(L"text_as_dword", REG_DWORD, &seven, 4);
    // The two lengths sit on either side of the longest text load accepts: 1011 characters are
    // read, 1012 keep the default.
    write_text(L"fits", std::wstring(1011, L'x'));
    write_text(L"too_long", std::wstring(1012, L'y'));
    // "missing" has no registry value and keeps 9; "other" holds an empty SettingValue and is not
    // checked.
    SettingDict state = {
        {L"flag", false},         {L"one_char", 5},
        {L"long_text_as_int", 5}, {L"text_as_dword", L"default"},
        {L"fits", L""},           {L"too_long", L"default"},
        {L"missing", 9},          {L"other", SettingValue()},
    };
    // load returns true because the key exists, even though several of its values are refused.
    ASSERT_TRUE(Settings(name_).load(state));
    EXPECT_TRUE(winapp::find_setting(state, L"flag")->as_bool());
    // A value of the wrong registry type is never read as raw bytes: the default stays.
    EXPECT_EQ(winapp::find_setting(state, L"one_char")->as_int(), 5);
    EXPECT_EQ(winapp::find_setting(state, L"long_text_as_int")->as_int(), 5);
    EXPECT_EQ(winapp::find_setting(state, L"text_as_dword")->as_text(), L"default");
    EXPECT_EQ(winapp::find_setting(state, L"fits")->as_text().size(), 1011u);
    EXPECT_EQ(winapp::find_setting(state, L"too_long")->as_text(), L"default");
    EXPECT_EQ(winapp::find_setting(state, L"missing")->as_int(), 9);
}
