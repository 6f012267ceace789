#include "winapp/lnk_support.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring temp_path(const wchar_t* name) {
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    wchar_t full[MAX_PATH] = {};
    GetFullPathNameW((std::wstring(dir) + name).c_str(), MAX_PATH, full, nullptr);
    return full;
}

void make_shortcut(const std::wstring& lnk, const std::wstring& target) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    link->SetPath(target.c_str());
    IPersistFile* file = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    ASSERT_EQ(file->Save(lnk.c_str(), TRUE), S_OK);
    file->Release();
    link->Release();
}

}  // namespace

TEST(Shortcut, ResolvesToTheTargetsFullPathAndInitialisesComOnce) {
    std::wstring targets[] = {temp_path(L"velumo_lnk_target_1.png"),
                              temp_path(L"velumo_lnk_target_2.png")};
    for (int i = 0; i < 2; ++i) {
        HANDLE h =
            CreateFileW(targets[i].c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(h);
        std::wstring lnk = temp_path(i == 0 ? L"velumo_1.lnk" : L"velumo_2.lnk");
        make_shortcut(lnk, targets[i]);
        EXPECT_EQ(_wcsicmp(winapp::get_lnk_target_path(lnk).c_str(), targets[i].c_str()), 0);
        DeleteFileW(lnk.c_str());
        DeleteFileW(targets[i].c_str());
    }
    EXPECT_EQ(winapp::lnk_com_initialisations(), 1);
}
