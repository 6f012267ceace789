// The undo history: whole images, an index through them, and two change events.
#include "core/undo_stack.h"

#include <algorithm>

namespace core {

void UndoStack::clear(imaging::ImagePtr base) {
    states_.clear();
    if (base) {
        states_.push_back(std::move(base));
        index_ = 0;
    } else {
        index_ = -1;
    }
    set_can_undo(false);
    set_can_redo(false);
}

void UndoStack::push(imaging::ImagePtr state) {
    states_.resize(static_cast<size_t>(index_ + 1));
    states_.push_back(std::move(state));
    index_ = static_cast<int>(states_.size()) - 1;
    // A push onto an empty history still reports that undo is possible, although undo()
    // then has nothing before the pushed image to go back to.
    set_can_undo(true);
    set_can_redo(false);
}

imaging::ImagePtr UndoStack::undo() {
    if (index_ <= 0) return nullptr;
    --index_;
    if (index_ == 0) set_can_undo(false);
    if (!can_redo_ && index_ < static_cast<int>(states_.size()) - 1) set_can_redo(true);
    return states_[static_cast<size_t>(index_)];
}

imaging::ImagePtr UndoStack::redo() {
    if (index_ >= static_cast<int>(states_.size()) - 1) return nullptr;
    ++index_;
    if (can_redo_ && index_ == static_cast<int>(states_.size()) - 1) set_can_redo(false);
    if (!can_undo_) set_can_undo(true);
    return states_[static_cast<size_t>(index_)];
}

const imaging::ImagePtr& UndoStack::current() const {
    static const imaging::ImagePtr none;
    return index_ < 0 ? none : states_[static_cast<size_t>(index_)];
}

UndoStack::ListenerId UndoStack::connect(int event, Listener listener) {
    ListenerId id = next_id_++;
    listeners_.push_back({event, id, std::move(listener)});
    return id;
}

void UndoStack::disconnect(int event, ListenerId id) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [&](const Registration& r) { return r.event == event && r.id == id; });
    if (it != listeners_.end()) listeners_.erase(it);
}

void UndoStack::emit(int event, bool value) {
    // Copy first: a listener may connect or disconnect while we iterate.
    std::vector<Listener> targets;
    for (const auto& r : listeners_)
        if (r.event == event) targets.push_back(r.listener);
    for (const auto& listener : targets)
        listener(value);
}

void UndoStack::set_can_undo(bool value) {
    if (can_undo_ == value) return;
    can_undo_ = value;
    emit(EVENT_CAN_UNDO_CHANGED, value);
}

void UndoStack::set_can_redo(bool value) {
    if (can_redo_ == value) return;
    can_redo_ = value;
    emit(EVENT_CAN_REDO_CHANGED, value);
}

}  // namespace core
