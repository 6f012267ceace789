// Writing and removing the registry entries of Velumo as an image viewer.
#include "app/platform/file_registration.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>

#include "app/platform/program_path.h"
#include "app/platform/utils.h"
#include "core/formats/file_registration.h"
#include "core/formats/program_codecs.h"
#include "winapp/scoped.h"

namespace {

std::wstring error_text(LONG code, const std::string& key) {
    return L"cannot change " + to_wide(key) + L" (error " + std::to_wstring(code) + L")";
}

LONG set_value(HKEY root, const core::RegistryValue& v) {
    HKEY raw = nullptr;
    LONG rc = RegCreateKeyExW(root, to_wide(v.key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE, nullptr, &raw, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    winapp::ScopedRegKey key(raw);
    const std::wstring name = to_wide(v.name);
    if (v.none) return RegSetValueExW(key.get(), name.c_str(), 0, REG_NONE, nullptr, 0);
    const std::wstring data = to_wide(v.data);
    return RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

bool missing(LONG rc) {
    return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND;
}

// Deletes the key when it has neither values nor subkeys.
LONG delete_if_empty(HKEY root, const std::string& path) {
    HKEY raw = nullptr;
    const std::wstring wide = to_wide(path);
    LONG rc = RegOpenKeyExW(root, wide.c_str(), 0, KEY_QUERY_VALUE, &raw);
    if (rc != ERROR_SUCCESS) return missing(rc) ? ERROR_SUCCESS : rc;
    DWORD subkeys = 0, values = 0;
    {
        winapp::ScopedRegKey key(raw);
        rc = RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                              &values, nullptr, nullptr, nullptr, nullptr);
    }
    if (rc != ERROR_SUCCESS || subkeys || values) return rc;
    rc = RegDeleteKeyW(root, wide.c_str());
    return missing(rc) ? ERROR_SUCCESS : rc;
}

void notify_shell() {
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace

std::wstring register_file_types(HKEY root, const std::filesystem::path& exe) {
    core::register_program_codecs();
    const core::FileRegistration r =
        core::file_registration(core::registered_types(), to_utf8(exe.wstring()));
    std::wstring error;
    for (const core::RegistryValue& v : r.values) {
        LONG rc = set_value(root, v);
        if (rc != ERROR_SUCCESS) {
            error = error_text(rc, v.key);
            break;
        }
    }
    notify_shell();
    return error;
}

std::wstring unregister_file_types(HKEY root) {
    core::register_program_codecs();
    const core::FileUnregistration u = core::file_unregistration(core::registered_types());
    std::wstring error;
    auto note = [&](LONG rc, const std::string& key) {
        if (rc != ERROR_SUCCESS && !missing(rc) && error.empty()) error = error_text(rc, key);
    };
    // Everything is attempted: one refusal must not leave the rest behind.
    for (const std::string& key : u.own_keys)
        note(RegDeleteTreeW(root, to_wide(key).c_str()), key);
    for (const std::string& key : u.own_keys)
        note(RegDeleteKeyW(root, to_wide(key).c_str()), key);
    for (const core::RegistryValue& v : u.shared_values)
        note(RegDeleteKeyValueW(root, to_wide(v.key).c_str(), to_wide(v.name).c_str()), v.key);
    for (const std::string& key : u.keys_if_empty)
        note(delete_if_empty(root, key), key);
    notify_shell();
    return error;
}

std::optional<int> run_registration_command(const std::vector<std::wstring>& args) {
    if (args.empty()) return std::nullopt;
    const bool doing_register = _wcsicmp(args[0].c_str(), L"/register") == 0;
    const bool doing_unregister = _wcsicmp(args[0].c_str(), L"/unregister") == 0;
    if (!doing_register && !doing_unregister) return std::nullopt;
    auto has = [&](const wchar_t* flag) {
        return std::any_of(args.begin() + 1, args.end(),
                           [&](const std::wstring& a) { return _wcsicmp(a.c_str(), flag) == 0; });
    };
    const HKEY root = has(L"/allusers") ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const std::wstring error =
        doing_register ? register_file_types(root, program_path()) : unregister_file_types(root);
    if (error.empty()) return 0;
    std::fprintf(stderr, "velumo: %s\n", to_utf8(error).c_str());
    if (!has(L"/S"))
        MessageBoxW(
            nullptr,
            (L"Velumo could not " + std::wstring(doing_register ? L"register" : L"unregister") +
             L" itself for its file types: " + error + L".")
                .c_str(),
            L"Velumo", MB_ICONERROR | MB_OK);
    return 1;
}
