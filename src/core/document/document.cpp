// The document and the dirty rule.
#include "core/document/document.h"

#include <system_error>
#include <utility>

#include "core/constants.h"
#include "imaging/metadata/orientation.h"

namespace core {

bool Document::is_dirty() const {
    return img && (filename.empty() || undo_stack.can_undo());
}

void Document::load(imaging::ImagePtr image, std::filesystem::path path) {
    img = std::move(image);
    undo_stack.clear(img);
    filename = std::move(path);
    has_frames = false;
    can_play = false;
    origin = {};
    if (img && !filename.empty()) {
        origin = {img->format(), imaging::was_turned_upright(*img)};
        std::error_code size_error, time_error;
        origin.file_size = std::filesystem::file_size(filename, size_error);
        origin.file_time = std::filesystem::last_write_time(filename, time_error);
        if (!size_error && !time_error) origin.file = filename;
    }
}

void Document::set_frame_flags(int frame_count, std::string_view format) {
    has_frames = frame_count > 1;
    can_play = has_frames && is_animation_format(format);
}

void Document::edit(imaging::ImagePtr result) {
    // The history first: when it has no room for the entry, the document stays as it was.
    undo_stack.push(result);
    img = std::move(result);
    origin.edited = true;
}

imaging::ImagePtr Document::undo() {
    imaging::ImagePtr state = undo_stack.undo();
    if (state) img = state;
    return state;
}

imaging::ImagePtr Document::redo() {
    imaging::ImagePtr state = undo_stack.redo();
    if (state) img = state;
    return state;
}

void Document::saved(std::filesystem::path path) {
    // The file read may have been written over; its data is no longer known to be the picture's.
    std::error_code ec;
    if (!origin.file.empty() &&
        (path == origin.file || std::filesystem::equivalent(path, origin.file, ec)))
        origin.file.clear();
    filename = std::move(path);
    undo_stack.clear(img);
}

void Document::close() {
    img.reset();
    filename.clear();
    has_frames = false;
    can_play = false;
    origin = {};
    undo_stack.clear();
}

}  // namespace core
