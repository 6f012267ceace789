// The names File > Rename accepts and the ones it refuses with a reason.
#include "core/ui/rename_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(RenameRules, NewNames) {
    struct Case {
        const wchar_t* old_name;
        const wchar_t* typed;
        const wchar_t* name;  // nullptr: refused
    } cases[] = {
        {L"IMG_1.jpg", L"Beach", L"Beach.jpg"},        // the extension kept
        {L"IMG_1.jpg", L"  Beach  ", L"Beach.jpg"},    // blanks around dropped
        {L"IMG_1.jpg", L"Beach.jpeg", L"Beach.jpeg"},  // an extension typed is used
        {L"IMG_1.jpg", L"Beach.PNG", L"Beach.PNG"},
        {L"IMG_1.jpg", L"Mr. Smith", L"Mr. Smith.jpg"},  // a dot in the name is no extension
        {L"IMG_1.jpg", L"v1.2 final", L"v1.2 final.jpg"},
        {L"IMG_1.jpg", L".hidden", L".hidden.jpg"},
        {L"noext", L"other", L"other"},
        {L"IMG_1.jpg", L"img_1", L"img_1.jpg"},  // letter case only: a change
        {L"IMG_1.jpg", L"IMG_1", nullptr},       // no change
        {L"IMG_1.jpg", L"", nullptr},
        {L"IMG_1.jpg", L"   ", nullptr},
        {L"IMG_1.jpg", L"a/b", nullptr},
        {L"IMG_1.jpg", L"a:b", nullptr},
        {L"IMG_1.jpg", L"what?", nullptr},
        {L"IMG_1.jpg", L"tab\there", nullptr},
        {L"IMG_1.jpg", L"dot.", nullptr},
        {L"IMG_1.jpg", L"con", nullptr},  // devices, any case or extension
        {L"IMG_1.jpg", L"Com3.png", nullptr},
        {L"IMG_1.jpg", L"LPT9", nullptr},
        {L"IMG_1.jpg", L"COM0", L"COM0.jpg"},  // not a device
        {L"IMG_1.jpg", L"console", L"console.jpg"},
    };
    for (const Case& c : cases) {
        const auto result = core::rename_target(c.old_name, c.typed);
        if (c.name) {
            ASSERT_TRUE(std::holds_alternative<std::wstring>(result)) << c.typed;
            EXPECT_EQ(std::get<std::wstring>(result), c.name);
        } else {
            ASSERT_TRUE(std::holds_alternative<core::RenameRefusal>(result)) << c.typed;
            EXPECT_FALSE(std::get<core::RenameRefusal>(result).reason.empty());
        }
    }
}

TEST(RenameRules, TooLongAndReasons) {
    EXPECT_TRUE(std::holds_alternative<std::wstring>(
        core::rename_target(L"a.jpg", std::wstring(251, L'x'))));  // 255 with ".jpg"
    EXPECT_TRUE(std::holds_alternative<core::RenameRefusal>(
        core::rename_target(L"a.jpg", std::wstring(252, L'x'))));
    const auto bad = core::rename_target(L"a.jpg", L"a|b");
    EXPECT_NE(std::get<core::RenameRefusal>(bad).reason.find(L"|"), std::wstring::npos);
}

TEST(RenameRules, StemAndCase) {
    EXPECT_EQ(core::stem_length(L"IMG_1.jpg"), 5u);
    EXPECT_EQ(core::stem_length(L"archive.tar.gz"), 11u);
    EXPECT_EQ(core::stem_length(L"noext"), 5u);
    EXPECT_EQ(core::stem_length(L".hidden"), 7u);
    EXPECT_TRUE(core::differs_in_case_only(L"IMG.JPG", L"img.jpg"));
    EXPECT_FALSE(core::differs_in_case_only(L"img1.jpg", L"img2.jpg"));
}

}  // namespace
