// Settings in the registry.
#include "winapp/settings.h"

#include <utility>

#include "winapp/scoped.h"

namespace winapp {

namespace {

// Reads and writes the entries of a SettingDict as values under the Settings key path in
// HKEY_CURRENT_USER. load and save visit the entries in order and let each entry's current
// alternative choose the registry type: bool and int64_t as REG_DWORD, text through query_text and
// write_text as REG_SZ. Entries holding std::monostate are skipped both ways, and load leaves an
// entry untouched when its stored value is missing or of another type.
std::wstring query_text(HKEY key, const std::wstring& name, bool& ok) {
    BYTE buffer[Settings::MAX_TEXT_LEN] = {};
    DWORD size = Settings::MAX_TEXT_LEN;
    DWORD type = 0;
    // A value larger than the buffer fails the query, so its entry keeps the default.
    ok = RegQueryValueExW(key, name.c_str(), nullptr, &type, buffer, &size) == ERROR_SUCCESS &&
         (type == REG_SZ || type == REG_EXPAND_SZ);
    if (!ok) return {};
    const auto* chars = reinterpret_cast<const wchar_t*>(buffer);
    // size is in bytes and the data may lack a terminator; the text stops at the first null or the
    // end. For "abc" stored with its null, size is 8, count 4 and n 3.
    size_t count = size / sizeof(wchar_t);
    size_t n = 0;
    while (n < count && chars[n] != L'\0')
        ++n;
    return std::wstring(chars, n);
}

void write_text(HKEY key, const std::wstring& name, const std::wstring& text) {
    // The size counts the terminating null: "abc" is written as 8 bytes.
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

SettingValue* find_setting(SettingDict& dict, const std::wstring& key) {
    // Linear search; with duplicate names the first entry is found.
    for (auto& [k, v] : dict)
        if (k == key) return &v;
    return nullptr;
}

const SettingValue* find_setting(const SettingDict& dict, const std::wstring& key) {
    for (const auto& [k, v] : dict)
        if (k == key) return &v;
    return nullptr;
}

Settings::Settings(std::wstring app_name) : app_name_(std::move(app_name)) {}

Settings::Settings(std::wstring app_name, SettingDict& dict) : app_name_(std::move(app_name)) {
    load(dict);
}

bool Settings::load(SettingDict& dict) const {
    ScopedRegKey key = open_reg_key(HKEY_CURRENT_USER, key_path().c_str());
    // Without the key nothing in dict changes.
    if (!key) return false;
    for (auto& [name, entry] : dict) {
        if (entry.is_bool() || entry.is_int()) {
            DWORD data = 0;
            DWORD size = sizeof data;
            DWORD type = 0;
            // A value of another type (a text where a number belongs) keeps the default
            // rather than being read as raw bytes.
            if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
                type != REG_DWORD || size != sizeof data)
                continue;
            if (entry.is_bool())
                entry = SettingValue(data != 0);
            else
                entry = SettingValue(static_cast<int64_t>(data));
        } else if (entry.is_text()) {
            bool ok = false;
            std::wstring text = query_text(key.get(), name, ok);
            if (ok) entry = SettingValue(std::move(text));
        }
    }
    return true;
}

bool Settings::save(const SettingDict& dict) const {
    std::wstring path = key_path();
    ScopedRegKey key = open_reg_key(HKEY_CURRENT_USER, path.c_str());
    if (!key) {
        // The owner returned by create_reg_key is dropped at once; the key is then opened again
        // for writing.
        create_reg_key(HKEY_CURRENT_USER, path.c_str());
        key = open_reg_key(HKEY_CURRENT_USER, path.c_str());
        if (!key) return false;
    }
    for (const auto& [name, entry] : dict) {
        if (entry.is_bool() || entry.is_int()) {
            // Integers are stored modulo 2^32.
            DWORD data = entry.is_bool()
                             ? (entry.as_bool() ? 1u : 0u)
                             : static_cast<DWORD>(static_cast<uint64_t>(entry.as_int()));
            RegSetValueExW(key.get(), name.c_str(), 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&data), sizeof data);
        } else if (entry.is_text()) {
            write_text(key.get(), name, entry.as_text());
        }
    }
    // True once the key is open; the results of the individual writes are not looked at.
    return true;
}

}  // namespace winapp
