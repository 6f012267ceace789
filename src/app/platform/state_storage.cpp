// The settings map as the registry stores it.
#include "app/platform/state_storage.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "app/platform/utils.h"
#include "core/constants.h"
#include "core/document/settings_literal.h"

namespace {

// Registry numbers are 32-bit: a stored -1 comes back as 4294967295.
int to_int32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

std::u16string to_u16(std::string_view utf8) {
    const std::wstring wide = to_wide(utf8);
    return std::u16string(wide.begin(), wide.end());
}

std::string from_u16(const std::u16string& text) {
    return to_utf8(std::wstring(text.begin(), text.end()));
}

// Lists and maps go into the registry as their literal text.
winapp::SettingValue to_setting(const core::StateValue& value) {
    if (const bool* b = std::get_if<bool>(&value)) return winapp::SettingValue(*b);
    if (const int* i = std::get_if<int>(&value)) return winapp::SettingValue(*i);
    core::LiteralValue literal;
    if (const core::StateList* list = std::get_if<core::StateList>(&value)) {
        core::LiteralList out;
        for (const std::string& s : *list)
            out.emplace_back(to_u16(s));
        literal = core::LiteralValue(std::move(out));
    } else {
        core::LiteralDict out;
        for (const auto& [key, v] : std::get<core::StateMap>(value))
            out.emplace_back(to_u16(key), core::LiteralValue(v));
        literal = core::LiteralValue(std::move(out));
    }
    const std::u16string text = core::literal_text(literal);
    return winapp::SettingValue(std::wstring(text.begin(), text.end()));
}

// The stored value in the form of `fallback`, or nothing when its kind differs or its text is
// not a literal of that kind.
std::optional<core::StateValue> from_setting(const winapp::SettingValue& value,
                                             const core::StateValue& fallback) {
    if (std::holds_alternative<bool>(fallback)) {
        if (value.is_bool()) return value.as_bool();
        if (value.is_int()) return value.as_int() != 0;
        return std::nullopt;
    }
    if (std::holds_alternative<int>(fallback)) {
        if (value.is_int()) return to_int32(value.as_int());
        return std::nullopt;
    }
    if (!value.is_text()) return std::nullopt;
    const std::wstring& text = value.as_text();
    std::optional<core::LiteralValue> literal =
        core::parse_literal(std::u16string(text.begin(), text.end()));
    if (!literal) return std::nullopt;
    if (std::holds_alternative<core::StateList>(fallback)) {
        if (!literal->is_list()) return std::nullopt;
        core::StateList out;
        for (const core::LiteralValue& item : literal->as_list())
            if (item.is_text()) out.push_back(from_u16(item.as_text()));
        return out;
    }
    if (!literal->is_dict()) return std::nullopt;
    core::StateMap out = std::get<core::StateMap>(fallback);
    for (const auto& [key, v] : literal->as_dict())
        if (v.is_int()) out[from_u16(key)] = to_int32(v.as_int());
    return out;
}

}  // namespace

winapp::SettingDict state_to_settings(const core::State& state) {
    winapp::SettingDict dict;
    for (const auto& [key, value] : state)
        dict.emplace_back(to_wide(key), to_setting(value));
    return dict;
}

core::State state_from_settings(const winapp::SettingDict& settings) {
    core::State state = core::default_state();
    for (auto& [key, value] : state)
        if (const winapp::SettingValue* stored = winapp::find_setting(settings, to_wide(key)))
            if (std::optional<core::StateValue> v = from_setting(*stored, value))
                value = std::move(*v);
    return state;
}

core::State load_state() {
    winapp::SettingDict dict = state_to_settings(core::default_state());
    winapp::Settings(to_wide(core::APP_NAME)).load(dict);
    return state_from_settings(dict);
}

void save_state(const core::State& state) {
    winapp::Settings(to_wide(core::APP_NAME)).save(state_to_settings(state));
}
