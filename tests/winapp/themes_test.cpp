/*
 * Checks the registry helpers for the Windows dark-mode preference on the current user's
 * Personalize key. The test runs only where that key does not exist yet. It creates the key and
 * drives each combination of the apps and system values through the setters. It reads both values
 * back through the getters and finally deletes the key.
 */
#include "winapp/themes.h"

#include <gtest/gtest.h>

namespace {
constexpr wchar_t PERSONALIZE[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
}

TEST(ThemePreference, RegistryValueZeroMeansDark) {
    HKEY existing = nullptr;
    // An existing key holds the user's own settings, so the test skips rather than alter it.
    if (RegOpenKeyW(HKEY_CURRENT_USER, PERSONALIZE, &existing) == ERROR_SUCCESS) {
        RegCloseKey(existing);
        GTEST_SKIP() << "the user's own preference is set; it is not ours to change";
    }
    EXPECT_FALSE(winapp::reg_should_use_dark_mode());
    winapp::reg_set_use_dark_mode_apps(true);  // no key: nothing is written
    EXPECT_FALSE(winapp::reg_should_use_dark_mode());

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, PERSONALIZE, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(winapp::reg_should_use_dark_mode());  // key without value
    struct Case {
        bool apps_dark, system_dark;
    };
    for (Case c : {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
        winapp::reg_set_use_dark_mode_apps(c.apps_dark);
        winapp::reg_set_use_dark_mode_system(c.system_dark);
        // Without an argument the apps value is read; with true, the system value.
        EXPECT_EQ(winapp::reg_should_use_dark_mode(), c.apps_dark);
        EXPECT_EQ(winapp::reg_should_use_dark_mode(true), c.system_dark);
        EXPECT_EQ(winapp::reg_get_use_dark_mode(), std::make_pair(c.apps_dark, c.system_dark));
    }
    RegDeleteKeyW(HKEY_CURRENT_USER, PERSONALIZE);
}
