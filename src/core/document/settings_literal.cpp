// The literal text of settings lists and dictionaries, written and read.
#include "core/document/settings_literal.h"

#include <string>
#include <string_view>
#include <utility>

namespace core {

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

void append_hex(std::u16string& out, const char16_t* prefix, char32_t cp, int digits) {
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += u"0123456789abcdef"[(cp >> shift) & 0xF];
}

std::u16string quote(const std::u16string& s) {
    bool has_single = s.find(u'\'') != std::u16string::npos;
    bool has_double = s.find(u'"') != std::u16string::npos;
    char16_t q = (has_single && !has_double) ? u'"' : u'\'';
    std::u16string out(1, q);
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (cp == u'\\') {
            out += u"\\\\";
        } else if (cp == static_cast<char32_t>(q)) {
            out += u'\\';
            out += q;
        } else if (cp == u'\t') {
            out += u"\\t";
        } else if (cp == u'\n') {
            out += u"\\n";
        } else if (cp == u'\r') {
            out += u"\\r";
        } else if (!is_printable(cp)) {
            if (cp < 0x100)
                append_hex(out, u"\\x", cp, 2);
            else if (cp < 0x10000)
                append_hex(out, u"\\u", cp, 4);
            else
                append_hex(out, u"\\U", cp, 8);
        } else if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    out += q;
    return out;
}

// The character a one-letter escape stands for; 0 when `e` is not one of them.
char16_t simple_escape(char16_t e) {
    static constexpr std::pair<char16_t, char16_t> escapes[] = {
        {u'\\', u'\\'}, {u'\'', u'\''}, {u'"', u'"'},  {u'n', u'\n'}, {u't', u'\t'},
        {u'r', u'\r'},  {u'a', u'\a'},  {u'b', u'\b'}, {u'f', u'\f'}, {u'v', u'\v'},
    };
    for (const auto& [letter, c] : escapes)
        if (letter == e) return c;
    return 0;
}

class Parser {
  public:
    explicit Parser(const std::u16string& text) : s_(text) {}

    std::optional<LiteralValue> parse_all() {
        auto v = value(0);
        skip_space();
        if (!v || pos_ != s_.size()) return std::nullopt;
        return v;
    }

  private:
    void skip_space() {
        while (pos_ < s_.size() &&
               (s_[pos_] == u' ' || s_[pos_] == u'\t' || s_[pos_] == u'\n' || s_[pos_] == u'\r'))
            ++pos_;
    }
    bool eat(char16_t c) {
        skip_space();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool word(std::u16string_view w) {
        if (std::u16string_view(s_).substr(pos_, w.size()) != w) return false;
        pos_ += w.size();
        return true;
    }

    std::optional<LiteralValue> value(int depth) {
        if (depth > MAX_DEPTH) return std::nullopt;
        skip_space();
        if (pos_ >= s_.size()) return std::nullopt;
        char16_t c = s_[pos_];
        if (c == u'[') return list(depth);
        if (c == u'{') return dict(depth);
        if (c == u'\'' || c == u'"') {
            auto t = text();
            if (!t) return std::nullopt;
            return LiteralValue(std::move(*t));
        }
        if (c == u'-' || (c >= u'0' && c <= u'9')) return integer();
        if (word(u"True")) return LiteralValue(true);
        if (word(u"False")) return LiteralValue(false);
        if (word(u"None")) return LiteralValue();
        return std::nullopt;
    }

    // The comma-separated elements between the opening bracket at the current position and
    // `close`, a trailing comma allowed; `element` reads one and says whether it was well formed.
    template <class ReadElement>
    bool sequence(char16_t close, ReadElement element) {
        ++pos_;
        if (eat(close)) return true;
        for (;;) {
            if (!element()) return false;
            if (eat(close)) return true;
            if (!eat(u',')) return false;
            if (eat(close)) return true;
        }
    }

    std::optional<LiteralValue> list(int depth) {
        LiteralList items;
        bool ok = sequence(u']', [&] {
            auto v = value(depth + 1);
            if (v) items.push_back(std::move(*v));
            return v.has_value();
        });
        if (!ok) return std::nullopt;
        return LiteralValue(std::move(items));
    }

    std::optional<LiteralValue> dict(int depth) {
        LiteralDict entries;
        bool ok = sequence(u'}', [&] {
            skip_space();
            if (pos_ >= s_.size() || (s_[pos_] != u'\'' && s_[pos_] != u'"')) return false;
            auto key = text();
            if (!key || !eat(u':')) return false;
            auto v = value(depth + 1);
            if (!v) return false;
            // A repeated key keeps its first place and takes the last value.
            if (LiteralValue* existing = find_literal(entries, *key))
                *existing = std::move(*v);
            else
                entries.emplace_back(std::move(*key), std::move(*v));
            return true;
        });
        if (!ok) return std::nullopt;
        return LiteralValue(std::move(entries));
    }

    std::optional<LiteralValue> integer() {
        bool negative = s_[pos_] == u'-';
        if (negative) ++pos_;
        size_t start = pos_;
        uint64_t magnitude = 0;
        while (pos_ < s_.size() && s_[pos_] >= u'0' && s_[pos_] <= u'9') {
            magnitude = magnitude * 10 + static_cast<uint64_t>(s_[pos_] - u'0');
            if (magnitude > (1ULL << 62)) return std::nullopt;  // far beyond any setting
            ++pos_;
        }
        if (pos_ == start) return std::nullopt;
        auto v = static_cast<int64_t>(magnitude);
        return LiteralValue(negative ? -v : v);
    }

    std::optional<unsigned> hex(int digits) {
        if (pos_ + static_cast<size_t>(digits) > s_.size()) return std::nullopt;
        unsigned v = 0;
        for (int i = 0; i < digits; ++i) {
            char16_t c = s_[pos_++];
            unsigned d;
            if (c >= u'0' && c <= u'9')
                d = static_cast<unsigned>(c - u'0');
            else if (c >= u'a' && c <= u'f')
                d = static_cast<unsigned>(c - u'a' + 10);
            else if (c >= u'A' && c <= u'F')
                d = static_cast<unsigned>(c - u'A' + 10);
            else
                return std::nullopt;
            v = v * 16 + d;
        }
        return v;
    }

    static void append_code_point(std::u16string& out, char32_t cp) {
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }

    std::optional<std::u16string> text() {
        char16_t q = s_[pos_++];
        std::u16string out;
        while (pos_ < s_.size()) {
            char16_t c = s_[pos_++];
            if (c == q) return out;
            if (c == u'\n') return std::nullopt;  // an unterminated one-line literal
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) return std::nullopt;
            char16_t e = s_[pos_++];
            if (char16_t plain = simple_escape(e)) {
                out += plain;
            } else if (e == u'x' || e == u'u' || e == u'U') {
                std::optional<unsigned> cp = hex(e == u'x' ? 2 : e == u'u' ? 4 : 8);
                if (!cp || *cp > 0x10FFFF) return std::nullopt;
                append_code_point(out, *cp);
            } else if (e >= u'0' && e <= u'7') {
                unsigned v = static_cast<unsigned>(e - u'0');
                for (int i = 0; i < 2 && pos_ < s_.size() && s_[pos_] >= u'0' && s_[pos_] <= u'7';
                     ++i)
                    v = v * 8 + static_cast<unsigned>(s_[pos_++] - u'0');
                out += static_cast<char16_t>(v);
            } else if (e != u'\n') {  // a backslash before a line break joins the lines
                out += u'\\';
                out += e;
            }
        }
        return std::nullopt;
    }

    const std::u16string& s_;
    size_t pos_ = 0;
};

}  // namespace

LiteralValue* find_literal(LiteralDict& dict, const std::u16string& key) {
    for (auto& [k, v] : dict)
        if (k == key) return &v;
    return nullptr;
}

const LiteralValue* find_literal(const LiteralDict& dict, const std::u16string& key) {
    for (const auto& [k, v] : dict)
        if (k == key) return &v;
    return nullptr;
}

std::u16string literal_text(const LiteralValue& value) {
    struct Visitor {
        std::u16string operator()(std::monostate) const { return u"None"; }
        std::u16string operator()(bool b) const { return b ? u"True" : u"False"; }
        std::u16string operator()(int64_t i) const {
            const std::string digits = std::to_string(i);
            return std::u16string(digits.begin(), digits.end());
        }
        std::u16string operator()(const std::u16string& s) const { return quote(s); }
        std::u16string operator()(const LiteralList& l) const {
            std::u16string out = u"[";
            for (size_t i = 0; i < l.size(); ++i) {
                if (i) out += u", ";
                out += literal_text(l[i]);
            }
            return out + u"]";
        }
        std::u16string operator()(const LiteralDict& d) const {
            std::u16string out = u"{";
            for (size_t i = 0; i < d.size(); ++i) {
                if (i) out += u", ";
                out += quote(d[i].first) + u": " + literal_text(d[i].second);
            }
            return out + u"}";
        }
    };
    return std::visit(Visitor{}, value.value);
}

std::optional<LiteralValue> parse_literal(const std::u16string& text) {
    return Parser(text).parse_all();
}

}  // namespace core
