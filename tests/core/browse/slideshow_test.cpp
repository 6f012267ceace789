// The slideshow's interval rule and the order it shows a folder in.
#include "core/browse/slideshow.h"

#include <gtest/gtest.h>

#include <set>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> folder(int count) {
    std::vector<fs::path> out;
    for (int k = 0; k < count; ++k)
        out.push_back(fs::path("/p") / (std::to_string(k) + ".jpg"));
    return out;
}

// The pictures shown from the start, `steps` of them at most, until the order ends.
std::vector<std::string> run(core::SlideshowOrder order, int steps) {
    std::vector<std::string> shown{order.current().stem().string()};
    while (static_cast<int>(shown.size()) < steps && order.advance())
        shown.push_back(order.current().stem().string());
    return shown;
}

TEST(Slideshow, IntervalTyped) {
    struct Case {
        const wchar_t* text;
        std::optional<int> seconds;
    } cases[] = {
        {L"1", 1},
        {L" 60 ", 60},
        {L"4", 4},
        {L"0", std::nullopt},
        {L"61", std::nullopt},
        {L"-3", std::nullopt},
        {L"2.5", std::nullopt},
        {L"", std::nullopt},
        {L"five", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::parse_slideshow_interval(c.text), c.seconds);
    EXPECT_EQ(core::clamp_slideshow_interval(0), 1);
    EXPECT_EQ(core::clamp_slideshow_interval(1000), 60);
    EXPECT_EQ(core::clamp_slideshow_interval(7), 7);
}

TEST(Slideshow, FromTheCurrentPictureThroughTheFolder) {
    const auto files = folder(4);
    // Without Loop every picture once, those before the start last; with Loop round again.
    EXPECT_EQ(run(core::SlideshowOrder(files, "/p/2.jpg", false, false, 0), 10),
              (std::vector<std::string>{"2", "3", "0", "1"}));
    EXPECT_EQ(run(core::SlideshowOrder(files, "/p/2.jpg", false, true, 0), 6),
              (std::vector<std::string>{"2", "3", "0", "1", "2", "3"}));
    // A start that is not listed (a new file not read yet) comes first, then the folder.
    EXPECT_EQ(run(core::SlideshowOrder(files, "/p/new.jpg", false, false, 0), 10),
              (std::vector<std::string>{"new", "0", "1", "2", "3"}));
    // One picture: nothing to step to, looped or not.
    core::SlideshowOrder one(folder(1), "/p/0.jpg", false, true, 0);
    EXPECT_FALSE(one.next());
    EXPECT_FALSE(one.advance());
    EXPECT_FALSE(one.previous());
}

TEST(Slideshow, StepsBackAndRound) {
    core::SlideshowOrder looped(folder(3), "/p/0.jpg", false, true, 0);
    EXPECT_EQ(looped.previous(), fs::path("/p/2.jpg"));
    EXPECT_TRUE(looped.back());
    EXPECT_EQ(looped.current(), fs::path("/p/2.jpg"));
    EXPECT_TRUE(looped.advance());
    EXPECT_EQ(looped.current(), fs::path("/p/0.jpg"));
    core::SlideshowOrder straight(folder(3), "/p/0.jpg", false, false, 0);
    EXPECT_FALSE(straight.back());
    EXPECT_EQ(straight.current(), fs::path("/p/0.jpg"));
    straight.advance();
    straight.advance();
    EXPECT_FALSE(straight.next());
}

TEST(Slideshow, ShuffledStartsAtTheCurrentPictureAndShowsEachOnce) {
    const auto files = folder(30);
    const auto a = run(core::SlideshowOrder(files, "/p/7.jpg", true, false, 5), 100);
    ASSERT_EQ(a.size(), 30u);
    EXPECT_EQ(a.front(), "7");
    EXPECT_EQ(std::set<std::string>(a.begin(), a.end()).size(), 30u);
    EXPECT_NE(a, run(core::SlideshowOrder(files, "/p/7.jpg", false, false, 5), 100));
    EXPECT_EQ(a, run(core::SlideshowOrder(files, "/p/7.jpg", true, false, 5), 100));
    EXPECT_NE(a, run(core::SlideshowOrder(files, "/p/7.jpg", true, false, 6), 100));
}

TEST(Slideshow, APictureThatCannotBeShownLeavesTheOrder) {
    core::SlideshowOrder order(folder(4), "/p/1.jpg", false, true, 0);
    EXPECT_TRUE(order.remove("/p/2.jpg"));  // ahead of the current one
    EXPECT_EQ(order.next(), fs::path("/p/3.jpg"));
    EXPECT_TRUE(order.remove("/p/1.jpg"));  // the current one: the next takes its place
    EXPECT_EQ(order.current(), fs::path("/p/3.jpg"));
    EXPECT_TRUE(order.remove("/p/3.jpg"));  // the last one: round to the first
    EXPECT_EQ(order.current(), fs::path("/p/0.jpg"));
    EXPECT_EQ(order.size(), 1u);
    EXPECT_FALSE(order.remove("/p/0.jpg"));
}

}  // namespace
