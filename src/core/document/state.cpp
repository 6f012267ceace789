// The persistent settings map and its defaults.
#include "core/document/state.h"

namespace core {
namespace {

template <class T>
T read(const State& state, std::string_view key) {
    if (auto it = state.find(key); it != state.end())
        if (const T* v = std::get_if<T>(&it->second)) return *v;
    static const State defaults = default_state();
    if (auto it = defaults.find(key); it != defaults.end())
        if (const T* v = std::get_if<T>(&it->second)) return *v;
    return T{};
}

}  // namespace

State default_state() {
    return State{
        {STATE_WINDOW, StateMap{{"left", WINDOW_COORD_DEFAULT},
                                {"top", WINDOW_COORD_DEFAULT},
                                {"width", WINDOW_COORD_DEFAULT},
                                {"height", WINDOW_COORD_DEFAULT}}},
        {STATE_BG_COLOR, BG_COLOR_DEFAULT},
        {STATE_PLUGINS, StateList{"jpeg_transform"}},
        {STATE_BGCOLOR_NEW, BGCOLOR_NEW_DEFAULT},
        {STATE_USE_DARK, false},
        {STATE_SHOW_TOOLBAR, true},
        {STATE_RESIZE_WINDOW, true},
        {STATE_ASK_SAVE, false},
        {STATE_QUICK_PREVIEW, true},
        {STATE_COLOR_MANAGEMENT, true},
        {STATE_SHOW_FILMSTRIP, false},
    };
}

bool state_bool(const State& state, std::string_view key) {
    return read<bool>(state, key);
}

int state_int(const State& state, std::string_view key) {
    return read<int>(state, key);
}

StateList state_list(const State& state, std::string_view key) {
    return read<StateList>(state, key);
}

StateMap state_map(const State& state, std::string_view key) {
    return read<StateMap>(state, key);
}

WindowPlacement window_placement(const State& state) {
    const StateMap m = state_map(state, STATE_WINDOW);
    WindowPlacement p;
    auto take = [&m](const char* name, int& out) {
        if (auto it = m.find(name); it != m.end()) out = it->second;
    };
    take("left", p.left);
    take("top", p.top);
    take("width", p.width);
    take("height", p.height);
    return p;
}

void set_window_placement(State& state, const WindowPlacement& p) {
    state[STATE_WINDOW] =
        StateMap{{"left", p.left}, {"top", p.top}, {"width", p.width}, {"height", p.height}};
}

WindowPlacement placement_from_window_rect(const Rect& r) {
    return {r.x < 0 ? 0 : r.x, r.y < 0 ? 0 : r.y, r.width, r.height};
}

bool toggle_state(State& state, std::string_view key) {
    const bool value = !state_bool(state, key);
    state.insert_or_assign(std::string(key), value);
    return value;
}

}  // namespace core
