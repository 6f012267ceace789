// The undo history: whole images, an index through them, and two change events.
//
// Threads: the history belongs to the user-interface thread; one background thread compresses
// entries and moves compressed copies to the scratch file. Both share the entries under one
// mutex. The background thread reads only images that the user-interface thread no longer
// changes: entries away from the current one (only the current image is ever changed in place,
// when it moves to another frame or size), and a step that makes an entry current waits for
// its compression to end.
#include "core/document/undo_stack.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/document/packed_image.h"

namespace core {
namespace {

// Entries waiting for the background thread (queued or being compressed) before a push waits
// for it: a burst of quick edits on a large image must not pile up whole images.
constexpr size_t MAX_PENDING = 2;

struct Entry {
    // The image itself: always for the current entry and its neighbours, for small images,
    // and for the others until their compressed copy is made.
    imaging::ImagePtr whole;
    // The object last handed out, given again while anyone still holds it.
    std::weak_ptr<imaging::Image> seen;
    std::shared_ptr<const PackedImage> packed;
    bool pinned = false;   // the current entry or a neighbour
    bool queued = false;   // waits for the background thread
    bool dropped = false;  // no longer in the history
};
using EntryPtr = std::shared_ptr<Entry>;

}  // namespace

struct UndoStack::Store {
    explicit Store(UndoMemory m) : memory(std::move(m)) {}
    ~Store() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        if (worker.joinable()) worker.join();
    }

    // All below under `mutex`, except `states` and `index`, which only the user-interface
    // thread changes and therefore reads freely.
    void repin();
    void unpin(const EntryPtr& entry);
    size_t pending() const { return queue.size() + (packing ? 1 : 0); }
    void run();
    void spill_over_budget(std::unique_lock<std::mutex>& lock);

    const UndoMemory memory;
    mutable std::mutex mutex;
    std::condition_variable wake;              // work for the background thread
    mutable std::condition_variable progress;  // the background thread finished a job
    std::vector<EntryPtr> states;
    int index = -1;
    EntryPtr current;
    std::array<EntryPtr, 3> pinned;
    std::deque<EntryPtr> queue;
    const Entry* packing = nullptr;  // being compressed now
    bool spilling = false;           // a compressed copy is being written out
    bool stop = false;
    bool no_worker = false;  // the thread could not be started: entries stay whole
    std::shared_ptr<SpillFile> spill;
    bool spill_failed = false;  // the scratch file cannot take more: copies stay in memory
    std::shared_ptr<const imaging::InfoMap> last_info;  // background thread only
    std::thread worker;
};

void UndoStack::Store::repin() {
    EntryPtr now = index >= 0 ? states[static_cast<size_t>(index)] : nullptr;
    // A current image with frames may have moved to another frame or size in place since it
    // was compressed.
    if (current && current != now && current->whole && current->whole->frame_source())
        current->packed.reset();
    current = now;
    std::array<EntryPtr, 3> next{};
    for (int d = -1; d <= 1; ++d) {
        const int i = index + d;
        if (i >= 0 && i < static_cast<int>(states.size()))
            next[static_cast<size_t>(d + 1)] = states[static_cast<size_t>(i)];
    }
    for (const EntryPtr& entry : pinned)
        if (entry && std::find(next.begin(), next.end(), entry) == next.end()) unpin(entry);
    for (const EntryPtr& entry : next)
        if (entry) entry->pinned = true;
    pinned = std::move(next);
}

void UndoStack::Store::unpin(const EntryPtr& entry) {
    entry->pinned = false;
    if (entry->dropped || !entry->whole || entry->whole->byte_size() < memory.pack_from) return;
    if (entry->packed) {
        entry->seen = entry->whole;
        entry->whole.reset();
        return;
    }
    if (entry->queued || no_worker) return;
    try {
        if (!worker.joinable()) worker = std::thread([this] { run(); });
        queue.push_back(entry);
        entry->queued = true;
        wake.notify_one();
    } catch (const std::system_error&) {
        no_worker = true;
    } catch (const std::bad_alloc&) {
        // The entry stays whole.
    }
}

void UndoStack::Store::run() {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stop || !queue.empty(); });
        if (stop) return;
        EntryPtr entry = std::move(queue.front());
        queue.pop_front();
        entry->queued = false;
        if (!entry->dropped && !entry->pinned && entry->whole && !entry->packed) {
            imaging::ImagePtr img = entry->whole;
            packing = entry.get();
            lock.unlock();
            std::shared_ptr<const PackedImage> packed;
            try {
                packed = std::make_shared<const PackedImage>(pack_image(*img, last_info));
                last_info = packed->info;
            } catch (const std::exception&) {
                // No memory to compress it: the entry stays whole.
            }
            img.reset();
            lock.lock();
            packing = nullptr;
            if (packed && !entry->dropped) {
                entry->packed = std::move(packed);
                if (!entry->pinned) {
                    entry->seen = entry->whole;
                    entry->whole.reset();
                }
            }
        }
        entry.reset();
        spill_over_budget(lock);
        progress.notify_all();
    }
}

void UndoStack::Store::spill_over_budget(std::unique_lock<std::mutex>& lock) {
    while (!stop && !spill_failed) {
        // The copy farthest from the current entry goes first: it is the last to be needed.
        size_t in_memory = 0;
        EntryPtr victim;
        size_t farthest = 0;
        for (size_t i = 0; i < states.size(); ++i) {
            const auto& packed = states[i]->packed;
            if (!packed || packed->memory_bytes() == 0) continue;
            in_memory += packed->memory_bytes();
            const size_t distance =
                static_cast<size_t>(std::abs(static_cast<long long>(i) - index));
            if (!victim || distance > farthest) {
                victim = states[i];
                farthest = distance;
            }
        }
        if (!victim || in_memory <= memory.memory_budget) return;
        std::shared_ptr<const PackedImage> before = victim->packed;
        spilling = true;
        lock.unlock();
        std::shared_ptr<const PackedImage> moved;
        try {
            if (!spill)
                spill = SpillFile::create(memory.spill_dir.empty()
                                              ? std::filesystem::temp_directory_path()
                                              : memory.spill_dir);
            moved = std::make_shared<const PackedImage>(spill_packed_image(*before, spill));
        } catch (const std::exception&) {
            // No scratch file, or the disk is full.
        }
        lock.lock();
        spilling = false;
        if (!moved) {
            spill_failed = true;
            return;
        }
        // When the entry went away or changed meanwhile, `moved` frees its file space here.
        if (!victim->dropped && victim->packed == before) victim->packed = std::move(moved);
    }
}

UndoStack::UndoStack() : UndoStack(UndoMemory{}) {}

UndoStack::UndoStack(UndoMemory memory) : store_(std::make_unique<Store>(std::move(memory))) {}

UndoStack::~UndoStack() = default;

void UndoStack::clear(imaging::ImagePtr base) {
    std::vector<EntryPtr> fresh;
    if (base) {
        auto entry = std::make_shared<Entry>();
        entry->seen = base;
        entry->whole = std::move(base);
        fresh.reserve(16);
        fresh.push_back(std::move(entry));
    }
    {
        std::lock_guard lock(store_->mutex);
        for (const EntryPtr& entry : store_->states)
            entry->dropped = true;
        store_->states.swap(fresh);
        store_->index = store_->states.empty() ? -1 : 0;
        store_->spill_failed = false;
        store_->repin();
    }
    index_ = store_->index;
    fresh.clear();  // the old entries, freed outside the lock
    set_can_undo(false);
    set_can_redo(false);
}

void UndoStack::push(imaging::ImagePtr state) {
    auto entry = std::make_shared<Entry>();
    entry->seen = state;
    entry->whole = std::move(state);
    std::vector<EntryPtr> dropped;
    {
        std::unique_lock lock(store_->mutex);
        std::vector<EntryPtr>& states = store_->states;
        const size_t keep = static_cast<size_t>(index_ + 1);
        // Everything that can fail comes before the first change.
        if (states.capacity() < keep + 1) states.reserve(std::max<size_t>(16, 2 * (keep + 1)));
        dropped.reserve(states.size() - keep);
        for (size_t i = keep; i < states.size(); ++i) {
            states[i]->dropped = true;
            dropped.push_back(std::move(states[i]));
        }
        states.resize(keep);
        states.push_back(std::move(entry));
        store_->index = static_cast<int>(states.size()) - 1;
        store_->repin();
        store_->progress.wait(
            lock, [&] { return store_->pending() <= MAX_PENDING || !store_->worker.joinable(); });
    }
    index_ = store_->index;
    dropped.clear();
    // A push onto an empty history still reports that undo is possible, although undo()
    // then has nothing before the pushed image to go back to.
    set_can_undo(true);
    set_can_redo(false);
}

namespace {

// The image of `entry`: the one held, the one handed out before if still alive, or a fresh
// one from the compressed copy.
imaging::ImagePtr image_of(const Entry& entry, std::mutex& mutex) {
    std::shared_ptr<const PackedImage> packed;
    {
        std::lock_guard lock(mutex);
        if (entry.whole) return entry.whole;
        if (imaging::ImagePtr alive = entry.seen.lock()) return alive;
        packed = entry.packed;
    }
    if (!packed) return nullptr;
    return std::make_shared<imaging::Image>(unpack_image(*packed));
}

}  // namespace

void UndoStack::move_to(int to, imaging::ImagePtr img) {
    std::unique_lock lock(store_->mutex);
    Entry& entry = *store_->states[static_cast<size_t>(to)];
    entry.seen = img;
    entry.whole = std::move(img);
    store_->index = to;
    store_->repin();
    // The caller may change the image in place (frames): the background thread must be done
    // reading it.
    store_->progress.wait(lock, [&] { return store_->packing != &entry; });
    index_ = to;
}

imaging::ImagePtr UndoStack::undo() {
    if (index_ <= 0) return nullptr;
    imaging::ImagePtr img =
        image_of(*store_->states[static_cast<size_t>(index_ - 1)], store_->mutex);
    move_to(index_ - 1, img);
    if (index_ == 0) set_can_undo(false);
    if (!can_redo_ && index_ < static_cast<int>(size()) - 1) set_can_redo(true);
    return img;
}

imaging::ImagePtr UndoStack::redo() {
    if (index_ >= static_cast<int>(size()) - 1) return nullptr;
    imaging::ImagePtr img =
        image_of(*store_->states[static_cast<size_t>(index_ + 1)], store_->mutex);
    move_to(index_ + 1, img);
    if (can_redo_ && index_ == static_cast<int>(size()) - 1) set_can_redo(false);
    if (!can_undo_) set_can_undo(true);
    return img;
}

size_t UndoStack::size() const {
    return store_->states.size();
}

const imaging::ImagePtr& UndoStack::current() const {
    static const imaging::ImagePtr none;
    return index_ < 0 ? none : store_->states[static_cast<size_t>(index_)]->whole;
}

void UndoStack::wait_idle() const {
    std::unique_lock lock(store_->mutex);
    store_->progress.wait(lock, [&] {
        return (store_->queue.empty() && !store_->packing && !store_->spilling) ||
               !store_->worker.joinable();
    });
}

size_t UndoStack::held_bytes() const {
    std::lock_guard lock(store_->mutex);
    size_t total = 0;
    for (size_t i = 0; i < store_->states.size(); ++i) {
        const Entry& entry = *store_->states[i];
        if (entry.packed) total += entry.packed->memory_bytes();
        if (entry.whole && static_cast<int>(i) != store_->index) total += entry.whole->byte_size();
    }
    return total;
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
