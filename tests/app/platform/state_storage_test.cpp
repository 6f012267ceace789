// The settings map in the registry: lists and maps as their literal text, round trips, and
// damaged or mismatched texts that keep the defaults.
#include "app/platform/state_storage.h"

#include <gtest/gtest.h>

#include "core/document/state.h"

namespace {

const wchar_t KEY[] = L"Software\\Velumo";

class StateStorage : public ::testing::Test {
  protected:
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, KEY); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, KEY); }

    static void write_text(const wchar_t* value, const std::wstring& text) {
        HKEY key = nullptr;
        RegCreateKeyW(HKEY_CURRENT_USER, KEY, &key);
        RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    static std::wstring read_text(const wchar_t* value) {
        wchar_t buffer[4096] = {};
        DWORD size = sizeof buffer;
        RegGetValueW(HKEY_CURRENT_USER, KEY, value, RRF_RT_REG_SZ, nullptr, buffer, &size);
        return buffer;
    }
};

TEST_F(StateStorage, ListsAndMapsAreStoredAsLiteralTexts) {
    EXPECT_EQ(load_state(), core::default_state());  // first start: no key yet
    save_state(core::default_state());
    EXPECT_EQ(read_text(L"window"),
              L"{'height': -2147483648, 'left': -2147483648, 'top': -2147483648, "
              L"'width': -2147483648}");
    EXPECT_EQ(read_text(L"plugins"), L"['jpeg_transform']");
    EXPECT_EQ(load_state(), core::default_state());
}

TEST_F(StateStorage, EveryKindRoundTrips) {
    core::State state = core::default_state();
    core::set_window_placement(state, {120, 80, 900, 700});
    state[core::STATE_PLUGINS] = core::StateList{
        "a", "it's", "", "tab\there", "back\\slash", "\xC3\xA9\xE4\xB8\xAD", "say \"hi\"'"};
    state[core::STATE_BG_COLOR] = 0x123456;
    state[core::STATE_USE_DARK] = true;
    save_state(state);
    EXPECT_EQ(load_state(), state);
}

TEST_F(StateStorage, DamagedOrMismatchedTextsKeepTheDefaults) {
    struct Case {
        const wchar_t* value;
        const wchar_t* text;
    } cases[] = {
        {L"window", L"{'left': 1, "},  // damaged
        {L"window", L"[1, 2]"},        // a list where a map belongs
        {L"plugins", L"{'a': 1}"},     // a map where a list belongs
        {L"plugins", L"['a'] x"},
    };
    for (const Case& c : cases) {
        write_text(c.value, c.text);
        EXPECT_EQ(load_state(), core::default_state()) << c.value << L" " << c.text;
    }
}

}  // namespace
