// The registry entries of Velumo as a Windows image viewer (see file_registration.h).
#include "core/formats/file_registration.h"

#include <map>

#include "core/formats/file_filters.h"
#include "imaging/codecs/registry.h"

namespace core {
namespace {

const std::string CLASSES = "Software\\Classes\\";
const std::string APPLICATION_KEY = CLASSES + "Applications\\velumo.exe";
const std::string REGISTERED_APPLICATIONS = "Software\\RegisteredApplications";

// ProgIDs are letters, digits and dots; a format name keeps only its letters and digits.
std::string progid_for(const std::string& format) {
    std::string id = REGISTERED_APP_NAME;
    id += '.';
    for (char c : format)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) id += c;
    return id;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

std::vector<RegisteredType> registered_types(
    std::span<const std::pair<std::string, std::string>> readable_extensions) {
    std::vector<RegisteredType> types;
    std::map<std::string, size_t> index_of;
    for (const auto& [ext, format] : readable_extensions) {
        auto [it, added] = index_of.emplace(format, types.size());
        if (added)
            types.push_back({progid_for(format), format_display_name(format) + " Image", {}});
        types[it->second].extensions.push_back(ext);
    }
    return types;
}

std::vector<RegisteredType> registered_types() {
    std::vector<std::pair<std::string, std::string>> readable;
    for (auto& [ext, format] : imaging::registered_extensions())
        if (imaging::has_reader(format)) readable.emplace_back(ext, format);
    return registered_types(readable);
}

FileRegistration file_registration(std::span<const RegisteredType> types, const std::string& exe) {
    const std::string icon = quoted(exe) + ",0";
    const std::string open = quoted(exe) + " \"%1\"";
    FileRegistration r;
    auto add = [&](std::string key, std::string name, std::string data, bool none = false) {
        r.values.push_back({std::move(key), std::move(name), std::move(data), none});
    };
    for (const RegisteredType& t : types) {
        const std::string key = CLASSES + t.progid;
        add(key, "", t.type_name);
        add(key, "FriendlyTypeName", t.type_name);
        add(key + "\\DefaultIcon", "", icon);
        add(key + "\\shell\\open\\command", "", open);
        for (const std::string& ext : t.extensions)
            add(CLASSES + ext + "\\OpenWithProgids", t.progid, "", true);
    }
    add(APPLICATION_KEY, "FriendlyAppName", REGISTERED_APP_NAME);
    add(APPLICATION_KEY + "\\DefaultIcon", "", icon);
    add(APPLICATION_KEY + "\\shell\\open\\command", "", open);
    for (const RegisteredType& t : types)
        for (const std::string& ext : t.extensions)
            add(APPLICATION_KEY + "\\SupportedTypes", ext, "");
    add(CAPABILITIES_KEY, "ApplicationName", REGISTERED_APP_NAME);
    add(CAPABILITIES_KEY, "ApplicationDescription", APPLICATION_DESCRIPTION);
    add(CAPABILITIES_KEY, "ApplicationIcon", icon);
    for (const RegisteredType& t : types)
        for (const std::string& ext : t.extensions)
            add(std::string(CAPABILITIES_KEY) + "\\FileAssociations", ext, t.progid);
    add(REGISTERED_APPLICATIONS, REGISTERED_APP_NAME, CAPABILITIES_KEY);
    return r;
}

FileUnregistration file_unregistration(std::span<const RegisteredType> types) {
    FileUnregistration u;
    for (const RegisteredType& t : types)
        u.own_keys.push_back(CLASSES + t.progid);
    u.own_keys.push_back(APPLICATION_KEY);
    u.own_keys.push_back(CAPABILITIES_KEY);
    for (const RegisteredType& t : types)
        for (const std::string& ext : t.extensions) {
            u.shared_values.push_back({CLASSES + ext + "\\OpenWithProgids", t.progid, "", true});
            u.keys_if_empty.push_back(CLASSES + ext + "\\OpenWithProgids");
            u.keys_if_empty.push_back(CLASSES + ext);
        }
    u.shared_values.push_back({REGISTERED_APPLICATIONS, REGISTERED_APP_NAME, CAPABILITIES_KEY});
    u.keys_if_empty.push_back(REGISTERED_APPLICATIONS);
    u.keys_if_empty.push_back(CLASSES + "Applications");
    // The settings live beside the capabilities; the key goes only when nothing is left.
    u.keys_if_empty.push_back("Software\\Velumo");
    return u;
}

}  // namespace core
