// The undo history: whole images, an index through them, and two change events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/image.h"

namespace core {

inline constexpr int EVENT_CAN_UNDO_CHANGED = 1;
inline constexpr int EVENT_CAN_REDO_CHANGED = 2;

class UndoStack {
  public:
    using Listener = std::function<void(bool)>;
    // Identifies one registration, so the same function may be connected twice and
    // disconnected once.
    using ListenerId = uint64_t;

    // Makes `base` the only state (index 0), or empties the history when `base` is null.
    void clear(imaging::ImagePtr base = nullptr);
    // Drops the redo branch, appends `state` and makes it current.
    void push(imaging::ImagePtr state);
    // The state to show after stepping back or forward, or null when there is none.
    imaging::ImagePtr undo();
    imaging::ImagePtr redo();

    bool can_undo() const { return can_undo_; }
    bool can_redo() const { return can_redo_; }
    int index() const { return index_; }
    size_t size() const { return states_.size(); }
    const imaging::ImagePtr& current() const;

    ListenerId connect(int event, Listener listener);
    // Removes that registration; nothing happens for an unknown id.
    void disconnect(int event, ListenerId id);
    void emit(int event, bool value);

  private:
    void set_can_undo(bool value);
    void set_can_redo(bool value);

    struct Registration {
        int event;
        ListenerId id;
        Listener listener;
    };

    std::vector<imaging::ImagePtr> states_;
    int index_ = -1;
    bool can_undo_ = false;
    bool can_redo_ = false;
    std::vector<Registration> listeners_;
    ListenerId next_id_ = 1;
};

}  // namespace core
