// Settings in the registry, with the literal text form of lists and dictionaries.
#include "winapp/settings.h"

#include <cstdio>
#include <cwchar>
#include <utility>

#include "winapp/scoped.h"

namespace winapp {

namespace {

// Nesting deeper than this is not something we ever write; refusing it keeps a damaged
// value from exhausting the stack.
constexpr int MAX_DEPTH = 64;

bool is_printable(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;                     // controls
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;                               // surrogates
    if ((cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000) return false;            // private use
    if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return false;  // non-chars
    struct Range {
        char32_t first, last;
    };
    // Separators other than the ASCII space, and format characters.
    static constexpr Range hidden[] = {
        {0xA0, 0xA0},       {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},
        {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},
        {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
        {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},   {0xFEFF, 0xFEFF},
        {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
        {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    };
    for (const Range& r : hidden)
        if (cp >= r.first && cp <= r.last) return false;
    return true;
}

void append_hex(std::wstring& out, const wchar_t* prefix, char32_t cp, int digits) {
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"%0*x", digits, static_cast<unsigned>(cp));
    out += prefix;
    out += buffer;
}

std::wstring quote(const std::wstring& s) {
    bool has_single = s.find(L'\'') != std::wstring::npos;
    bool has_double = s.find(L'"') != std::wstring::npos;
    wchar_t q = (has_single && !has_double) ? L'"' : L'\'';
    std::wstring out(1, q);
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (cp == L'\\') {
            out += L"\\\\";
        } else if (cp == static_cast<char32_t>(q)) {
            out += L'\\';
            out += q;
        } else if (cp == L'\t') {
            out += L"\\t";
        } else if (cp == L'\n') {
            out += L"\\n";
        } else if (cp == L'\r') {
            out += L"\\r";
        } else if (!is_printable(cp)) {
            if (cp < 0x100)
                append_hex(out, L"\\x", cp, 2);
            else if (cp < 0x10000)
                append_hex(out, L"\\u", cp, 4);
            else
                append_hex(out, L"\\U", cp, 8);
        } else if (cp >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
    }
    out += q;
    return out;
}

// The character a one-letter escape stands for; 0 when `e` is not one of them.
wchar_t simple_escape(wchar_t e) {
    static constexpr std::pair<wchar_t, wchar_t> escapes[] = {
        {L'\\', L'\\'}, {L'\'', L'\''}, {L'"', L'"'},  {L'n', L'\n'}, {L't', L'\t'},
        {L'r', L'\r'},  {L'a', L'\a'},  {L'b', L'\b'}, {L'f', L'\f'}, {L'v', L'\v'},
    };
    for (const auto& [letter, c] : escapes)
        if (letter == e) return c;
    return 0;
}

class Parser {
  public:
    explicit Parser(const std::wstring& text) : s_(text) {}

    std::optional<SettingValue> parse_all() {
        auto v = value(0);
        skip_space();
        if (!v || pos_ != s_.size()) return std::nullopt;
        return v;
    }

  private:
    void skip_space() {
        while (pos_ < s_.size() &&
               (s_[pos_] == L' ' || s_[pos_] == L'\t' || s_[pos_] == L'\n' || s_[pos_] == L'\r'))
            ++pos_;
    }
    bool eat(wchar_t c) {
        skip_space();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool word(const wchar_t* w) {
        size_t n = std::wcslen(w);
        if (s_.compare(pos_, n, w) != 0) return false;
        pos_ += n;
        return true;
    }

    std::optional<SettingValue> value(int depth) {
        if (depth > MAX_DEPTH) return std::nullopt;
        skip_space();
        if (pos_ >= s_.size()) return std::nullopt;
        wchar_t c = s_[pos_];
        if (c == L'[') return list(depth);
        if (c == L'{') return dict(depth);
        if (c == L'\'' || c == L'"') {
            auto t = text();
            if (!t) return std::nullopt;
            return SettingValue(std::move(*t));
        }
        if (c == L'-' || (c >= L'0' && c <= L'9')) return integer();
        if (word(L"True")) return SettingValue(true);
        if (word(L"False")) return SettingValue(false);
        if (word(L"None")) return SettingValue();
        return std::nullopt;
    }

    // The comma-separated elements between the opening bracket at the current position and
    // `close`, a trailing comma allowed; `element` reads one and says whether it was well formed.
    template <class ReadElement>
    bool sequence(wchar_t close, ReadElement element) {
        ++pos_;
        if (eat(close)) return true;
        for (;;) {
            if (!element()) return false;
            if (eat(close)) return true;
            if (!eat(L',')) return false;
            if (eat(close)) return true;
        }
    }

    std::optional<SettingValue> list(int depth) {
        SettingList items;
        bool ok = sequence(L']', [&] {
            auto v = value(depth + 1);
            if (v) items.push_back(std::move(*v));
            return v.has_value();
        });
        if (!ok) return std::nullopt;
        return SettingValue(std::move(items));
    }

    std::optional<SettingValue> dict(int depth) {
        SettingDict entries;
        bool ok = sequence(L'}', [&] {
            skip_space();
            if (pos_ >= s_.size() || (s_[pos_] != L'\'' && s_[pos_] != L'"')) return false;
            auto key = text();
            if (!key || !eat(L':')) return false;
            auto v = value(depth + 1);
            if (!v) return false;
            // A repeated key keeps its first place and takes the last value.
            if (SettingValue* existing = find_setting(entries, *key))
                *existing = std::move(*v);
            else
                entries.emplace_back(std::move(*key), std::move(*v));
            return true;
        });
        if (!ok) return std::nullopt;
        return SettingValue(std::move(entries));
    }

    std::optional<SettingValue> integer() {
        bool negative = s_[pos_] == L'-';
        if (negative) ++pos_;
        size_t start = pos_;
        uint64_t magnitude = 0;
        while (pos_ < s_.size() && s_[pos_] >= L'0' && s_[pos_] <= L'9') {
            magnitude = magnitude * 10 + static_cast<uint64_t>(s_[pos_] - L'0');
            if (magnitude > (1ULL << 62)) return std::nullopt;  // far beyond any setting
            ++pos_;
        }
        if (pos_ == start) return std::nullopt;
        auto v = static_cast<int64_t>(magnitude);
        return SettingValue(negative ? -v : v);
    }

    std::optional<unsigned> hex(int digits) {
        if (pos_ + static_cast<size_t>(digits) > s_.size()) return std::nullopt;
        unsigned v = 0;
        for (int i = 0; i < digits; ++i) {
            wchar_t c = s_[pos_++];
            unsigned d;
            if (c >= L'0' && c <= L'9')
                d = static_cast<unsigned>(c - L'0');
            else if (c >= L'a' && c <= L'f')
                d = static_cast<unsigned>(c - L'a' + 10);
            else if (c >= L'A' && c <= L'F')
                d = static_cast<unsigned>(c - L'A' + 10);
            else
                return std::nullopt;
            v = v * 16 + d;
        }
        return v;
    }

    static void append_code_point(std::wstring& out, char32_t cp) {
        if (cp >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
    }

    std::optional<std::wstring> text() {
        wchar_t q = s_[pos_++];
        std::wstring out;
        while (pos_ < s_.size()) {
            wchar_t c = s_[pos_++];
            if (c == q) return out;
            if (c == L'\n') return std::nullopt;  // an unterminated one-line literal
            if (c != L'\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) return std::nullopt;
            wchar_t e = s_[pos_++];
            if (wchar_t plain = simple_escape(e)) {
                out += plain;
            } else if (e == L'x' || e == L'u' || e == L'U') {
                std::optional<unsigned> cp = hex(e == L'x' ? 2 : e == L'u' ? 4 : 8);
                if (!cp || *cp > 0x10FFFF) return std::nullopt;
                append_code_point(out, *cp);
            } else if (e >= L'0' && e <= L'7') {
                unsigned v = static_cast<unsigned>(e - L'0');
                for (int i = 0; i < 2 && pos_ < s_.size() && s_[pos_] >= L'0' && s_[pos_] <= L'7';
                     ++i)
                    v = v * 8 + static_cast<unsigned>(s_[pos_++] - L'0');
                out += static_cast<wchar_t>(v);
            } else if (e != L'\n') {  // a backslash before a line break joins the lines
                out += L'\\';
                out += e;
            }
        }
        return std::nullopt;
    }

    const std::wstring& s_;
    size_t pos_ = 0;
};

std::wstring query_text(HKEY key, const std::wstring& name, bool& ok) {
    BYTE buffer[Settings::MAX_TEXT_LEN] = {};
    DWORD size = Settings::MAX_TEXT_LEN;
    DWORD type = 0;
    ok = RegQueryValueExW(key, name.c_str(), nullptr, &type, buffer, &size) == ERROR_SUCCESS &&
         (type == REG_SZ || type == REG_EXPAND_SZ);
    if (!ok) return {};
    const auto* chars = reinterpret_cast<const wchar_t*>(buffer);
    size_t count = size / sizeof(wchar_t);
    size_t n = 0;
    while (n < count && chars[n] != L'\0')
        ++n;
    return std::wstring(chars, n);
}

void write_text(HKEY key, const std::wstring& name, const std::wstring& text) {
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

SettingValue* find_setting(SettingDict& dict, const std::wstring& key) {
    for (auto& [k, v] : dict)
        if (k == key) return &v;
    return nullptr;
}

const SettingValue* find_setting(const SettingDict& dict, const std::wstring& key) {
    for (const auto& [k, v] : dict)
        if (k == key) return &v;
    return nullptr;
}

std::wstring setting_literal(const SettingValue& value) {
    struct Visitor {
        std::wstring operator()(std::monostate) const { return L"None"; }
        std::wstring operator()(bool b) const { return b ? L"True" : L"False"; }
        std::wstring operator()(int64_t i) const { return std::to_wstring(i); }
        std::wstring operator()(const std::wstring& s) const { return quote(s); }
        std::wstring operator()(const SettingList& l) const {
            std::wstring out = L"[";
            for (size_t i = 0; i < l.size(); ++i) {
                if (i) out += L", ";
                out += setting_literal(l[i]);
            }
            return out + L"]";
        }
        std::wstring operator()(const SettingDict& d) const {
            std::wstring out = L"{";
            for (size_t i = 0; i < d.size(); ++i) {
                if (i) out += L", ";
                out += quote(d[i].first) + L": " + setting_literal(d[i].second);
            }
            return out + L"}";
        }
    };
    return std::visit(Visitor{}, value.value);
}

std::optional<SettingValue> parse_setting_literal(const std::wstring& text) {
    return Parser(text).parse_all();
}

Settings::Settings(std::wstring app_name) : app_name_(std::move(app_name)) {}

Settings::Settings(std::wstring app_name, SettingDict& dict) : app_name_(std::move(app_name)) {
    load(dict);
}

bool Settings::load(SettingDict& dict) const {
    ScopedRegKey key = open_reg_key(HKEY_CURRENT_USER, key_path().c_str());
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
        } else if (entry.is_text() || entry.is_list() || entry.is_dict()) {
            bool ok = false;
            std::wstring text = query_text(key.get(), name, ok);
            if (!ok) continue;
            if (entry.is_text()) {
                entry = SettingValue(std::move(text));
                continue;
            }
            // A damaged literal, or one of the other container kind, keeps the default.
            std::optional<SettingValue> parsed = parse_setting_literal(text);
            if (parsed && parsed->value.index() == entry.value.index()) entry = std::move(*parsed);
        }
    }
    return true;
}

bool Settings::save(const SettingDict& dict) const {
    std::wstring path = key_path();
    ScopedRegKey key = open_reg_key(HKEY_CURRENT_USER, path.c_str());
    if (!key) {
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
        } else if (entry.is_list() || entry.is_dict()) {
            write_text(key.get(), name, setting_literal(entry));
        }
    }
    return true;
}

}  // namespace winapp
