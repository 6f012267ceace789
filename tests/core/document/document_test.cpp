#include "core/document/document.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using core::Document;

namespace {

imaging::ImagePtr image() {
    return std::make_shared<imaging::Image>(imaging::Mode::RGB, 4, 3);
}

TEST(Document, DirtyRule) {
    struct Case {
        const char* name;
        std::function<void(Document&)> steps;
        bool dirty;
    } cases[] = {
        {"no document", [](Document&) {}, false},
        {"file opened", [](Document& d) { d.load(image(), "a.png"); }, false},
        {"file edited",
         [](Document& d) {
             d.load(image(), "a.png");
             d.edit(image());
         },
         true},
        {"edit undone",
         [](Document& d) {
             d.load(image(), "a.png");
             d.edit(image());
             d.undo();
         },
         false},
        {"edit undone and redone",
         [](Document& d) {
             d.load(image(), "a.png");
             d.edit(image());
             d.undo();
             d.redo();
         },
         true},
        {"pasted", [](Document& d) { d.load(image()); }, true},
        {"pasted and saved",
         [](Document& d) {
             d.load(image());
             d.edit(image());
             d.saved("b.png");
         },
         false},
        {"saved, edited, undone with redo left",
         [](Document& d) {
             d.load(image(), "a.png");
             d.edit(image());
             d.saved("a.png");
             d.edit(image());
             d.undo();
         },
         false},
        {"closed after edits",
         [](Document& d) {
             d.load(image());
             d.edit(image());
             d.close();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        c.steps(doc);
        EXPECT_EQ(doc.is_dirty(), c.dirty);
    }
}

TEST(Document, UndoAndRedoShowTheHistorysImages) {
    Document doc;
    auto base = image(), edited = image();
    doc.load(base, "a.png");
    doc.edit(edited);
    EXPECT_EQ(doc.img, edited);
    EXPECT_EQ(doc.undo(), base);
    EXPECT_EQ(doc.img, base);
    EXPECT_EQ(doc.undo(), nullptr);  // nothing before the base: the image stays
    EXPECT_EQ(doc.img, base);
    EXPECT_EQ(doc.redo(), edited);
    EXPECT_EQ(doc.img, edited);
}

TEST(Document, FrameFlags) {
    struct Case {
        int frames;
        const char* format;
        bool has_frames, can_play;
    } cases[] = {
        {10, "GIF", true, true}, {3, "TIFF", true, false}, {1, "GIF", false, false},
        {2, "WEBP", true, true}, {5, "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " " << c.format);
        Document doc;
        doc.load(image(), "f");
        doc.set_frame_flags(c.frames, c.format);
        EXPECT_EQ(doc.has_frames, c.has_frames);
        EXPECT_EQ(doc.can_play, c.can_play);
    }
}

TEST(Document, EditsKeepFrameFlagsLoadingAndClosingClearThem) {
    Document doc;
    doc.load(image(), "anim.gif");
    doc.set_frame_flags(10, "GIF");
    doc.edit(image());
    EXPECT_TRUE(doc.has_frames);
    EXPECT_TRUE(doc.can_play);
    doc.load(image(), "still.png");
    EXPECT_FALSE(doc.has_frames);
    EXPECT_FALSE(doc.can_play);
    doc.set_frame_flags(10, "GIF");
    doc.close();
    EXPECT_FALSE(doc.has_image());
    EXPECT_TRUE(doc.filename.empty());
    EXPECT_FALSE(doc.has_frames);
    EXPECT_FALSE(doc.can_play);
    EXPECT_EQ(doc.undo_stack.size(), 0u);
    EXPECT_EQ(doc.undo_stack.index(), -1);
}

}  // namespace
