// Registering as an image viewer, written into a private key that stands for
// HKEY_CURRENT_USER: the values land where Windows looks for them, an extension's own default
// and another program's "Open with" entry survive, and unregistering leaves nothing of
// Velumo's behind.
#include "app/platform/file_registration.h"

#include <gtest/gtest.h>

#include "winapp/scoped.h"

namespace {

// A key of each test's own: ctest runs the tests side by side.
std::wstring test_root() {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return L"Software\\VelumoRegistrationTest\\" + std::wstring(name.begin(), name.end());
}
const wchar_t EXE[] = L"C:\\Program Files\\Velumo\\velumo.exe";

class FileRegistration : public ::testing::Test {
  protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, test_root().c_str());
        root = winapp::create_reg_key(HKEY_CURRENT_USER, test_root().c_str());
        ASSERT_TRUE(root);
    }
    void TearDown() override {
        root.reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, test_root().c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\VelumoRegistrationTest");
    }

    std::optional<std::wstring> text(const wchar_t* key, const wchar_t* name) {
        wchar_t buffer[1024] = {};
        DWORD size = sizeof buffer;
        if (RegGetValueW(root.get(), key, name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        return buffer;
    }
    bool has_value(const wchar_t* key, const wchar_t* name) {
        return RegGetValueW(root.get(), key, name, RRF_RT_ANY, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS;
    }
    void set_text(const wchar_t* key, const wchar_t* name, const std::wstring& data) {
        ASSERT_EQ(RegSetKeyValueW(root.get(), key, name, REG_SZ, data.c_str(),
                                  static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    DWORD subkeys_and_values() {
        DWORD subkeys = 0, values = 0;
        RegQueryInfoKeyW(root.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr);
        return subkeys + values;
    }
    winapp::ScopedRegKey root;
};

TEST_F(FileRegistration, WritesProgidsOpenWithAndCapabilities) {
    ASSERT_EQ(register_file_types(root.get(), EXE), L"");
    EXPECT_EQ(text(L"Software\\Classes\\Velumo.JPEG\\shell\\open\\command", L""),
              L"\"C:\\Program Files\\Velumo\\velumo.exe\" \"%1\"");
    EXPECT_EQ(text(L"Software\\Classes\\Velumo.PNG", L"FriendlyTypeName"), L"PNG Image");
    EXPECT_EQ(text(L"Software\\Classes\\Velumo.PNG\\DefaultIcon", L""),
              L"\"C:\\Program Files\\Velumo\\velumo.exe\",0");
    for (const wchar_t* ext : {L".jpg", L".jpeg", L".png", L".gif", L".webp", L".tif"}) {
        const std::wstring key = std::wstring(L"Software\\Classes\\") + ext + L"\\OpenWithProgids";
        DWORD type = 0;
        EXPECT_EQ(RegGetValueW(root.get(), key.c_str(),
                               text(L"Software\\Velumo\\Capabilities\\FileAssociations", ext)
                                   .value_or(L"-")
                                   .c_str(),
                               RRF_RT_ANY, &type, nullptr, nullptr),
                  ERROR_SUCCESS)
            << ext;
        EXPECT_EQ(type, static_cast<DWORD>(REG_NONE)) << ext;
        EXPECT_TRUE(has_value(L"Software\\Classes\\Applications\\velumo.exe\\SupportedTypes", ext));
        // The extension's own default is never set.
        EXPECT_FALSE(has_value((std::wstring(L"Software\\Classes\\") + ext).c_str(), L""));
    }
    EXPECT_EQ(text(L"Software\\RegisteredApplications", L"Velumo"),
              L"Software\\Velumo\\Capabilities");
    EXPECT_EQ(text(L"Software\\Velumo\\Capabilities", L"ApplicationName"), L"Velumo");
}

TEST_F(FileRegistration, UnregisteringLeavesOthersEntriesAndNothingOfItsOwn) {
    // Another program's entries in keys Velumo shares, and the user's settings.
    set_text(L"Software\\Classes\\.png", L"", L"pngfile");
    set_text(L"Software\\Classes\\.png\\OpenWithProgids", L"Other.Png", L"");
    set_text(L"Software\\RegisteredApplications", L"Other", L"Software\\Other\\Capabilities");
    set_text(L"Software\\Velumo", L"theme", L"dark");
    ASSERT_EQ(register_file_types(root.get(), EXE), L"");
    ASSERT_EQ(register_file_types(root.get(), EXE), L"");  // twice changes nothing
    ASSERT_EQ(unregister_file_types(root.get()), L"");
    EXPECT_EQ(text(L"Software\\Classes\\.png", L""), L"pngfile");
    EXPECT_TRUE(has_value(L"Software\\Classes\\.png\\OpenWithProgids", L"Other.Png"));
    EXPECT_FALSE(has_value(L"Software\\Classes\\.png\\OpenWithProgids", L"Velumo.PNG"));
    EXPECT_TRUE(has_value(L"Software\\RegisteredApplications", L"Other"));
    EXPECT_FALSE(has_value(L"Software\\RegisteredApplications", L"Velumo"));
    EXPECT_EQ(text(L"Software\\Velumo", L"theme"), L"dark");
    EXPECT_FALSE(winapp::open_reg_key(root.get(), L"Software\\Velumo\\Capabilities"));
    EXPECT_FALSE(winapp::open_reg_key(root.get(), L"Software\\Classes\\Velumo.JPEG"));
    EXPECT_FALSE(winapp::open_reg_key(root.get(), L"Software\\Classes\\.jpg"));

    // Without anyone else's entries, nothing at all is left.
    for (const wchar_t* key :
         {L"Software\\Classes\\.png", L"Software\\RegisteredApplications", L"Software\\Velumo"}) {
        RegDeleteTreeW(root.get(), key);
        RegDeleteKeyW(root.get(), key);
    }
    ASSERT_EQ(register_file_types(root.get(), EXE), L"");
    ASSERT_EQ(unregister_file_types(root.get()), L"");
    EXPECT_FALSE(winapp::open_reg_key(root.get(), L"Software\\Velumo"));
    EXPECT_FALSE(winapp::open_reg_key(root.get(), L"Software\\Classes\\.png"));
    // Software\Classes itself is not Velumo's: an empty one may stay.
    RegDeleteKeyW(root.get(), L"Software\\Classes");
    RegDeleteKeyW(root.get(), L"Software");
    EXPECT_EQ(subkeys_and_values(), 0u);
}

}  // namespace
