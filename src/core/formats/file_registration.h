// What registering Velumo as a Windows image viewer writes to the registry, and what
// unregistering removes: a ProgID per kind of picture, the OpenWithProgids entries that put
// Velumo in Explorer's "Open with" for every extension it reads, the Capabilities and
// RegisteredApplications entries that list it in Settings > Default apps, and the
// Applications\velumo.exe key. No extension's default is ever changed: the user makes Velumo
// the default in Settings. Key paths are relative to the root the caller writes under
// (HKEY_CURRENT_USER for one user, HKEY_LOCAL_MACHINE for all users).
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace core {

// One registry value: `name` empty is the key's default value. `none` writes an empty
// REG_NONE value, as OpenWithProgids entries are; otherwise `data` is a REG_SZ text.
struct RegistryValue {
    std::string key;
    std::string name;
    std::string data;
    bool none = false;
    bool operator==(const RegistryValue&) const = default;
};

// A kind of picture: its ProgID ("Velumo.JPEG"), type name ("JPEG Image") and the
// extensions it is registered for (".jpg", ...), in the image library's order.
struct RegisteredType {
    std::string progid;
    std::string type_name;
    std::vector<std::string> extensions;
};

struct FileRegistration {
    // Written in order; keys are created as needed.
    std::vector<RegistryValue> values;
};

struct FileUnregistration {
    // Keys only Velumo writes, removed with everything under them.
    std::vector<std::string> own_keys;
    // Values Velumo added to keys other programs share; removed one by one.
    std::vector<RegistryValue> shared_values;
    // Keys registering may have created, removed afterwards only when left empty (no
    // values, no subkeys), deepest first.
    std::vector<std::string> keys_if_empty;
};

inline constexpr char REGISTERED_APP_NAME[] = "Velumo";
inline constexpr char CAPABILITIES_KEY[] = "Software\\Velumo\\Capabilities";
inline constexpr char APPLICATION_DESCRIPTION[] =
    "Views, edits and converts pictures in some thirty formats.";

// Kinds of picture from (extension, format) pairs of formats the program reads, in the
// registry's order: one per format, its extensions in order, a format's extensions merged.
std::vector<RegisteredType> registered_types(
    std::span<const std::pair<std::string, std::string>> readable_extensions);

// The same from the image library's registry as it stands: every extension of a format with
// a reader (call after the program's own readers are registered).
std::vector<RegisteredType> registered_types();

// Everything registering `exe` (its full Windows path) writes.
FileRegistration file_registration(std::span<const RegisteredType> types, const std::string& exe);

// Everything unregistering removes; `types` as for registering.
FileUnregistration file_unregistration(std::span<const RegisteredType> types);

}  // namespace core
