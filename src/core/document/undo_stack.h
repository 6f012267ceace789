// The undo history: whole images, an index through them, and two change events.
//
// The history is unlimited, but its memory is not: the current image and its two neighbours
// stay as they are (one step is instant either way), the others are compressed on a
// background thread, and compressed copies beyond a memory budget go to a scratch file. A
// step to a compressed entry brings the image back exactly: pixels, mode, palette, info,
// format and frame position. While anyone still holds an image object, a step to its entry
// hands back that very object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/image.h"

namespace core {

inline constexpr int EVENT_CAN_UNDO_CHANGED = 1;
inline constexpr int EVENT_CAN_REDO_CHANGED = 2;

struct UndoMemory {
    // Compressed copies kept in memory; more go to the scratch file.
    size_t memory_budget = size_t{256} << 20;
    // Images smaller than this stay whole: compressing them would save next to nothing.
    size_t pack_from = size_t{16} << 10;
    // Where the scratch file goes; empty for the system's temporary folder.
    std::filesystem::path spill_dir;
};

class UndoStack {
  public:
    using Listener = std::function<void(bool)>;
    // Identifies one registration, so the same function may be connected twice and
    // disconnected once.
    using ListenerId = uint64_t;

    UndoStack();
    explicit UndoStack(UndoMemory memory);
    ~UndoStack();
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;

    // Makes `base` the only state (index 0), or empties the history when `base` is null.
    void clear(imaging::ImagePtr base = nullptr);
    // Drops the redo branch, appends `state` and makes it current. Throws std::bad_alloc,
    // changing nothing, when there is no memory for the entry.
    void push(imaging::ImagePtr state);
    // The state to show after stepping back or forward, or null when there is none. When a
    // compressed state cannot be brought back (no memory for it: std::bad_alloc or
    // imaging::Error), the exception leaves the history as it was.
    imaging::ImagePtr undo();
    imaging::ImagePtr redo();

    bool can_undo() const { return can_undo_; }
    bool can_redo() const { return can_redo_; }
    int index() const { return index_; }
    size_t size() const;
    const imaging::ImagePtr& current() const;

    ListenerId connect(int event, Listener listener);
    // Removes that registration; nothing happens for an unknown id.
    void disconnect(int event, ListenerId id);
    void emit(int event, bool value);

    // Waits until the background work (compressing, moving to the scratch file) is done.
    void wait_idle() const;
    // Memory the history holds beyond the current image: whole images of the other entries
    // and compressed copies in memory (images also held elsewhere included).
    size_t held_bytes() const;

  private:
    struct Store;

    // Makes entry `to` current with its image `img`.
    void move_to(int to, imaging::ImagePtr img);
    void set_can_undo(bool value);
    void set_can_redo(bool value);

    struct Registration {
        int event;
        ListenerId id;
        Listener listener;
    };

    std::unique_ptr<Store> store_;
    int index_ = -1;
    bool can_undo_ = false;
    bool can_redo_ = false;
    std::vector<Registration> listeners_;
    ListenerId next_id_ = 1;
};

}  // namespace core
