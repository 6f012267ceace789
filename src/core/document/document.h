// The document: the one image being viewed and edited, where it came from, its undo history,
// its frame flags, and the rule that says whether it has unsaved changes.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/document/undo_stack.h"
#include "core/formats/save_metadata.h"
#include "imaging/image.h"

namespace core {

class Document {
  public:
    // The image on show, or null without a document.
    imaging::ImagePtr img;
    // The file it was read from or last saved to; empty for an image made in memory (pasted,
    // new). A shell shortcut is resolved before the path is stored here.
    std::filesystem::path filename;
    // Entries are whole images; entry 0 is the document as loaded or last saved.
    UndoStack undo_stack;
    // Read from a file with more than one frame (sizes of an icon do not count).
    bool has_frames = false;
    // has_frames and the format is one of FORMATS_ANIMATION.
    bool can_play = false;
    // The animation timer runs.
    bool is_playing = false;
    // The file format the picture was read in and whether it has changed since, for the
    // metadata a Save passes on (save_metadata.h). Set by load, marked edited by edit.
    PictureOrigin origin;

    bool has_image() const { return img != nullptr; }

    // Unsaved changes: there is a document and it was made in memory or its history can undo.
    // A file just opened is clean, a pasted image is dirty at once, and undoing back to the
    // loaded or saved state makes it clean even while redo steps remain.
    bool is_dirty() const;

    // `image` becomes the document (empty `filename` for an image made in memory): the history
    // is reset with it as base and the frame flags are cleared. The caller sets them afterwards
    // with set_frame_flags once the frames of the file are known.
    void load(imaging::ImagePtr image, std::filesystem::path filename = {});
    // Sets has_frames (more than one frame) and can_play (and an animation format).
    void set_frame_flags(int frame_count, std::string_view format);
    // An edit's result becomes the document and goes on the history. Frame flags stay.
    // Without memory for the history's entry (std::bad_alloc) nothing changes.
    void edit(imaging::ImagePtr result);
    // Steps the history; the returned image (also the new `img`) or null when there is none.
    // When the step's image cannot be brought back (out of memory) the exception leaves the
    // document as it was.
    imaging::ImagePtr undo();
    imaging::ImagePtr redo();
    // After a successful save: the file name is the written file and the history restarts with
    // the current image as base, so the document is clean.
    void saved(std::filesystem::path filename);
    // No document: image, file name, frame flags and history (without base) are emptied.
    void close();
};

}  // namespace core
