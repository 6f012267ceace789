// The settings map as the registry stores it.
#include "app/state_storage.h"

#include <cstdint>

#include "app/utils.h"
#include "core/constants.h"

namespace {

// Registry numbers are 32-bit: a stored -1 comes back as 4294967295.
int to_int32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

winapp::SettingValue to_setting(const core::StateValue& value) {
    if (const bool* b = std::get_if<bool>(&value)) return winapp::SettingValue(*b);
    if (const int* i = std::get_if<int>(&value)) return winapp::SettingValue(*i);
    if (const core::StateList* list = std::get_if<core::StateList>(&value)) {
        winapp::SettingList out;
        for (const std::string& s : *list)
            out.emplace_back(to_wide(s));
        return winapp::SettingValue(std::move(out));
    }
    winapp::SettingDict out;
    for (const auto& [key, v] : std::get<core::StateMap>(value))
        out.emplace_back(to_wide(key), winapp::SettingValue(v));
    return winapp::SettingValue(std::move(out));
}

// The stored value in the form of `fallback`, or nothing when its kind differs.
std::optional<core::StateValue> from_setting(const winapp::SettingValue& value,
                                             const core::StateValue& fallback) {
    if (std::holds_alternative<bool>(fallback)) {
        if (value.is_bool()) return value.as_bool();
        if (value.is_int()) return value.as_int() != 0;
    } else if (std::holds_alternative<int>(fallback)) {
        if (value.is_int()) return to_int32(value.as_int());
    } else if (std::holds_alternative<core::StateList>(fallback)) {
        if (!value.is_list()) return std::nullopt;
        core::StateList out;
        for (const winapp::SettingValue& item : value.as_list())
            if (item.is_text()) out.push_back(to_utf8(item.as_text()));
        return out;
    } else if (value.is_dict()) {
        core::StateMap out = std::get<core::StateMap>(fallback);
        for (const auto& [key, v] : value.as_dict())
            if (v.is_int()) out[to_utf8(key)] = to_int32(v.as_int());
        return out;
    }
    return std::nullopt;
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
