#include "core/dialog_input.h"

#include <gtest/gtest.h>

#include "imaging/checked.h"

namespace {

TEST(DialogInput, WholeNumbersOnly) {
    const struct {
        const wchar_t* text;
        std::optional<long long> value;
    } cases[] = {
        {L"42", 42},
        {L" 7 ", 7},
        {L"-12", -12},
        {L"+3", 3},
        {L"", {}},
        {L"  ", {}},
        {L"-", {}},
        {L"abc", {}},
        {L"12a", {}},
        {L"1.5", {}},
        {L"1 2", {}},
        {L"0x10", {}},
        {L"999999999999999999", 999999999999999999LL},
        {L"1000000000000000000", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::parse_whole_number(c.text), c.value) << testing::PrintToString(c.text);
}

TEST(DialogInput, OnlyTheLeadingCharactersAreRead) {
    EXPECT_EQ(core::read_whole_number(L"123456", 5), 12345);
    EXPECT_EQ(core::read_whole_number(L"12x", 2), 12);
    EXPECT_EQ(core::read_whole_number(L"12", 5), 12);
    EXPECT_EQ(core::read_whole_number(L"ab12", 2), std::nullopt);
}

TEST(DialogInput, PixelBudget) {
    const uint64_t budget = imaging::pixel_budget();
    EXPECT_TRUE(core::fits_pixel_budget(9999, 9999));
    EXPECT_TRUE(core::fits_pixel_budget(static_cast<long long>(budget), 1));
    EXPECT_FALSE(core::fits_pixel_budget(static_cast<long long>(budget) + 1, 1));
    EXPECT_FALSE(core::fits_pixel_budget(79999992, 6));
    EXPECT_FALSE(core::fits_pixel_budget(0, 6));
}

}  // namespace
