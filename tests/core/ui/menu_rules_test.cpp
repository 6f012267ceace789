#include "core/ui/menu_rules.h"

#include <gtest/gtest.h>

#include <memory>

using core::Document;
using core::MenuStates;
using imaging::Mode;

namespace {

TEST(MenuRules, EnablingFollowsTheDocument) {
    Document none;
    EXPECT_EQ(core::menu_states(none), (MenuStates{}));

    struct Case {
        Mode mode;
        bool alpha, palette;
    } cases[] = {
        {Mode::RGBA, true, false}, {Mode::LA, true, false},   {Mode::PA, true, true},
        {Mode::P, false, true},    {Mode::RGB, false, false}, {Mode::One, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(imaging::mode_name(c.mode));
        Document doc;
        doc.load(std::make_shared<imaging::Image>(c.mode, 2, 2), "x");
        EXPECT_EQ(core::menu_states(doc), (MenuStates{true, false, false, c.alpha, c.palette}));
    }
}

TEST(MenuRules, FramesAndPlayback) {
    Document doc;
    doc.load(std::make_shared<imaging::Image>(Mode::P, 2, 2), "a.tif");
    doc.set_frame_flags(3, "TIFF");
    EXPECT_TRUE(core::menu_states(doc).frames);
    EXPECT_FALSE(core::menu_states(doc).play);
    doc.set_frame_flags(3, "GIF");
    EXPECT_TRUE(core::menu_states(doc).play);
}

}  // namespace

namespace {

TEST(MenuRules, AJobHoldsBackWhatWouldChangeThePicture) {
    Document doc;
    doc.load(std::make_shared<imaging::Image>(Mode::PA, 2, 2), "a.gif");
    doc.set_frame_flags(3, "GIF");
    const MenuStates busy = core::menu_states(doc, true);
    // Still a document to look at; nothing that edits, plays or turns its frames.
    EXPECT_EQ(busy, (MenuStates{true, false, false, false, false, true}));
    EXPECT_EQ(core::menu_states(doc, false), core::menu_states(doc));
    // Without a document there is nothing to hold back.
    EXPECT_EQ(core::menu_states(Document{}, true), (MenuStates{}));
}

}  // namespace
