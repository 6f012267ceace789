// Settings: a flat, ordered dictionary of named values kept under HKCU\Software\<name>,
// one registry value per entry. The type of each entry's current (default) value decides
// how it is stored and read: booleans and integers as REG_DWORD, texts as REG_SZ. A stored
// value of the wrong type never breaks loading: that entry keeps its default. (Lists and
// dictionaries are the program's to turn into texts.)
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace winapp {

struct SettingValue {
    // std::monostate: a value of no storable kind, neither written nor read.
    std::variant<std::monostate, bool, int64_t, std::wstring> value;

    SettingValue() = default;
    SettingValue(bool b) : value(b) {}
    SettingValue(int i) : value(static_cast<int64_t>(i)) {}
    SettingValue(int64_t i) : value(i) {}
    SettingValue(const wchar_t* s) : value(std::wstring(s)) {}
    SettingValue(std::wstring s) : value(std::move(s)) {}

    bool is_bool() const { return std::holds_alternative<bool>(value); }
    bool is_int() const { return std::holds_alternative<int64_t>(value); }
    bool is_text() const { return std::holds_alternative<std::wstring>(value); }
    bool as_bool() const { return std::get<bool>(value); }
    int64_t as_int() const { return std::get<int64_t>(value); }
    const std::wstring& as_text() const { return std::get<std::wstring>(value); }

    bool operator==(const SettingValue& other) const { return value == other.value; }
};

// Insertion-ordered.
using SettingDict = std::vector<std::pair<std::wstring, SettingValue>>;

// The entry `key` of a dictionary, or null.
SettingValue* find_setting(SettingDict& dict, const std::wstring& key);
const SettingValue* find_setting(const SettingDict& dict, const std::wstring& key);

class Settings {
  public:
    // Size in bytes of the buffer a text is read into: texts of up to 1011 UTF-16 units.
    static constexpr DWORD MAX_TEXT_LEN = 2024;

    explicit Settings(std::wstring app_name);
    Settings(std::wstring app_name, SettingDict& dict);

    // Fills the entries of `dict` from the registry; false when the key does not exist.
    bool load(SettingDict& dict) const;
    // Writes every entry; false when the key can neither be opened nor created.
    bool save(const SettingDict& dict) const;

    std::wstring key_path() const { return L"Software\\" + app_name_; }

  private:
    std::wstring app_name_;
};

}  // namespace winapp
