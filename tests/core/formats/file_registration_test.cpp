// The registry entries of Velumo as an image viewer: one ProgID per format read, "Open with"
// and Default apps entries for every extension read (taken from the image library's registry,
// so they follow its readers), no extension's default taken over, and unregistering covering
// everything registering writes.
#include "core/formats/file_registration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/formats/program_codecs.h"
#include "imaging/codecs/registry.h"

namespace {

const std::string EXE = "C:\\Users\\Ann Smith\\AppData\\Local\\Programs\\Velumo\\velumo.exe";

bool under(const std::string& key, const std::string& root) {
    return key == root || key.rfind(root + "\\", 0) == 0;
}

const core::RegistryValue* find(const core::FileRegistration& r, const std::string& key,
                                const std::string& name) {
    for (const core::RegistryValue& v : r.values)
        if (v.key == key && v.name == name) return &v;
    return nullptr;
}

class FileRegistration : public ::testing::Test {
  protected:
    void SetUp() override { core::register_program_codecs(); }
};

TEST(FileRegistrationTypes, OneProgidPerFormatWithItsExtensionsInOrder) {
    const std::vector<std::pair<std::string, std::string>> exts = {
        {".jpg", "JPEG"}, {".png", "PNG"}, {".jpeg", "JPEG"}, {".j2k", "JPEG2000"}};
    std::vector<core::RegisteredType> types = core::registered_types(exts);
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0].progid, "Velumo.JPEG");
    EXPECT_EQ(types[0].type_name, "JPEG Image");
    EXPECT_EQ(types[0].extensions, (std::vector<std::string>{".jpg", ".jpeg"}));
    EXPECT_EQ(types[1].progid, "Velumo.PNG");
    EXPECT_EQ(types[2].progid, "Velumo.JPEG2000");
}

TEST_F(FileRegistration, EveryExtensionReadIsOfferedAndNoWriteOnlyFormatIs) {
    const std::vector<core::RegisteredType> types = core::registered_types();
    const core::FileRegistration r = core::file_registration(types, EXE);
    std::set<std::string> offered;
    for (const core::RegisteredType& t : types)
        for (const std::string& ext : t.extensions) {
            offered.insert(ext);
            const core::RegistryValue* v =
                find(r, "Software\\Classes\\" + ext + "\\OpenWithProgids", t.progid);
            ASSERT_NE(v, nullptr) << ext;
            EXPECT_TRUE(v->none);
            EXPECT_NE(find(r, "Software\\Classes\\Applications\\velumo.exe\\SupportedTypes", ext),
                      nullptr);
            const core::RegistryValue* assoc =
                find(r, "Software\\Velumo\\Capabilities\\FileAssociations", ext);
            ASSERT_NE(assoc, nullptr) << ext;
            EXPECT_EQ(assoc->data, t.progid);
        }
    for (const auto& [ext, format] : imaging::registered_extensions())
        EXPECT_EQ(offered.count(ext) == 1, imaging::has_reader(format)) << ext << " " << format;
    for (const char* ext : {".jpg", ".png", ".gif", ".tif", ".webp", ".bmp"})
        EXPECT_EQ(offered.count(ext), 1u) << ext;
}

TEST_F(FileRegistration, ProgidsOpenTheFileWithTheProgramAndShowItsIcon) {
    const std::vector<core::RegisteredType> types = core::registered_types();
    const core::FileRegistration r = core::file_registration(types, EXE);
    const std::string key = "Software\\Classes\\Velumo.JPEG";
    ASSERT_NE(find(r, key + "\\shell\\open\\command", ""), nullptr);
    EXPECT_EQ(find(r, key + "\\shell\\open\\command", "")->data, "\"" + EXE + "\" \"%1\"");
    EXPECT_EQ(find(r, key + "\\DefaultIcon", "")->data, "\"" + EXE + "\",0");
    EXPECT_EQ(find(r, key, "FriendlyTypeName")->data, "JPEG Image");
    const core::RegistryValue* app = find(r, "Software\\RegisteredApplications", "Velumo");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->data, "Software\\Velumo\\Capabilities");
    EXPECT_NE(find(r, "Software\\Velumo\\Capabilities", "ApplicationName"), nullptr);
    EXPECT_NE(find(r, "Software\\Velumo\\Capabilities", "ApplicationDescription"), nullptr);
}

TEST_F(FileRegistration, NoExtensionsDefaultIsTakenOver) {
    const core::FileRegistration r = core::file_registration(core::registered_types(), EXE);
    for (const core::RegistryValue& v : r.values) {
        const std::string prefix = "Software\\Classes\\.";
        if (v.key.rfind(prefix, 0) != 0) continue;
        // Only ".ext\OpenWithProgids" values: never the extension's own default value.
        EXPECT_EQ(v.key.substr(v.key.find('\\', prefix.size())), "\\OpenWithProgids") << v.key;
        EXPECT_FALSE(v.name.empty()) << v.key;
    }
}

TEST_F(FileRegistration, UnregisteringRemovesEverythingRegisteringWrites) {
    const std::vector<core::RegisteredType> types = core::registered_types();
    const core::FileRegistration r = core::file_registration(types, EXE);
    const core::FileUnregistration u = core::file_unregistration(types);
    for (const core::RegistryValue& v : r.values) {
        const bool owned = std::any_of(u.own_keys.begin(), u.own_keys.end(),
                                       [&](const std::string& k) { return under(v.key, k); });
        const bool shared = std::any_of(
            u.shared_values.begin(), u.shared_values.end(),
            [&](const core::RegistryValue& s) { return s.key == v.key && s.name == v.name; });
        EXPECT_TRUE(owned || shared) << v.key << " " << v.name;
        // A shared key left empty goes too.
        if (shared) {
            EXPECT_NE(std::find(u.keys_if_empty.begin(), u.keys_if_empty.end(), v.key),
                      u.keys_if_empty.end())
                << v.key;
        }
    }
    // Settings under Software\Velumo are not among the keys removed whole.
    for (const std::string& k : u.own_keys)
        EXPECT_NE(k, "Software\\Velumo");
}

}  // namespace
