// Shortcut targets through "WScript.Shell" (IWshShell::CreateShortcut, IWshShortcut's
// TargetPath), declared here by their vtable slots; IShellLinkW as the fallback.
#include "winapp/lnk_support.h"

#include <cwchar>

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>
#include <shlobj.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "winapp/scoped.h"

namespace winapp {

namespace {

// IWshShell: IDispatch's 7 slots, then SpecialFolders, Environment, Run, Popup,
// CreateShortcut (slot 11). IWshShortcut: IDispatch's 7, then FullName, Arguments (get, put),
// Description (get, put), Hotkey (get, put), IconLocation (get, put), RelativePath (put),
// TargetPath getter (slot 17).
constexpr int SLOT_CREATE_SHORTCUT = 11;
constexpr int SLOT_GET_TARGET_PATH = 17;
constexpr GUID IID_IWshShell_ = {
    0xF935DC21, 0x1CF0, 0x11D0, {0xAD, 0xB9, 0x00, 0xC0, 0x4F, 0xD5, 0x8A, 0x0B}};
constexpr GUID IID_IWshShortcut_ = {
    0xF935DC23, 0x1CF0, 0x11D0, {0xAD, 0xB9, 0x00, 0xC0, 0x4F, 0xD5, 0x8A, 0x0B}};

int g_initialisations = 0;

// COM stays initialised from the first shortcut to the end of the run: resolving one more
// shortcut must not pay for starting COM again.
void ensure_com() {
    static const ScopedCom com = [] {
        ++g_initialisations;
        return ScopedCom(COINIT_APARTMENTTHREADED);
    }();
    (void)com;
}

void check(HRESULT hr, const char* what) {
    if (FAILED(hr)) {
        char message[96];
        std::snprintf(message, sizeof message, "%s failed (0x%08lx)", what,
                      static_cast<unsigned long>(hr));
        throw std::runtime_error(message);
    }
}

template <typename Fn>
Fn slot(IUnknown* object, int index) {
    void** vtable = *reinterpret_cast<void***>(object);
    return reinterpret_cast<Fn>(vtable[index]);
}

std::wstring target_through_script_host(const std::wstring& path) {
    CLSID clsid{};
    check(CLSIDFromProgID(L"WScript.Shell", &clsid), "CLSIDFromProgID");
    ComPtr<IDispatch> shell;
    check(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IWshShell_, shell.put_void()),
          "CoCreateInstance(WScript.Shell)");
    using CreateShortcutFn = HRESULT(STDMETHODCALLTYPE*)(IDispatch*, BSTR, IDispatch**);
    ScopedBstr bpath(path);
    ComPtr<IDispatch> shortcut_dispatch;
    check(slot<CreateShortcutFn>(shell.get(), SLOT_CREATE_SHORTCUT)(shell.get(), bpath.get(),
                                                                    shortcut_dispatch.put()),
          "IWshShell::CreateShortcut");
    ComPtr<IDispatch> shortcut;
    check(shortcut_dispatch->QueryInterface(IID_IWshShortcut_, shortcut.put_void()),
          "QueryInterface(IWshShortcut)");
    using GetTargetPathFn = HRESULT(STDMETHODCALLTYPE*)(IDispatch*, BSTR*);
    ScopedBstr target;
    check(slot<GetTargetPathFn>(shortcut.get(), SLOT_GET_TARGET_PATH)(shortcut.get(), target.put()),
          "IWshShortcut::TargetPath");
    return target.text();
}

std::wstring target_through_shell_link(const std::wstring& path) {
    ComPtr<IShellLinkW> link;
    check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                           link.put_void()),
          "CoCreateInstance(ShellLink)");
    ComPtr<IPersistFile> file;
    check(link->QueryInterface(IID_IPersistFile, file.put_void()), "QueryInterface(IPersistFile)");
    check(file->Load(path.c_str(), STGM_READ), "IPersistFile::Load");
    // GetPath truncates to the buffer without saying so: the buffer grows until the path
    // leaves room to spare, up to the longest path Windows has (32767 characters).
    for (size_t capacity = MAX_PATH;; capacity *= 4) {
        std::wstring target(capacity, L'\0');
        check(link->GetPath(target.data(), static_cast<int>(capacity), nullptr, 0),
              "IShellLinkW::GetPath");
        target.resize(std::wcslen(target.c_str()));
        if (target.size() + 1 < capacity || capacity >= 32768) return target;
    }
}

}  // namespace

std::wstring get_lnk_target_path(const std::wstring& lnk_path) {
    ensure_com();
    try {
        return target_through_script_host(lnk_path);
    } catch (const std::runtime_error&) {
        return target_through_shell_link(lnk_path);
    }
}

int lnk_com_initialisations() {
    return g_initialisations;
}

}  // namespace winapp
