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
        {STATE_AUTO_ROTATE, true},
        {STATE_MOUSE_WHEEL, 0},
        {STATE_SORT_BY, 0},
        {STATE_SORT_DESCENDING, false},
        {STATE_SLIDESHOW_INTERVAL, 4},
        {STATE_SLIDESHOW_SHUFFLE, false},
        {STATE_SLIDESHOW_LOOP, true},
        {STATE_LAST_FOLDER, StateList{}},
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
    int maximized = 0;
    take("maximized", maximized);
    p.maximized = maximized != 0;
    return p;
}

void set_window_placement(State& state, const WindowPlacement& p) {
    state[STATE_WINDOW] = StateMap{{"left", p.left},
                                   {"top", p.top},
                                   {"width", p.width},
                                   {"height", p.height},
                                   {"maximized", p.maximized ? 1 : 0}};
}

WindowPlacement placement_from_window_rect(const Rect& r, bool maximized) {
    return {r.x, r.y, r.width, r.height, maximized};
}

bool toggle_state(State& state, std::string_view key) {
    const bool value = !state_bool(state, key);
    state.insert_or_assign(std::string(key), value);
    return value;
}

}  // namespace core
