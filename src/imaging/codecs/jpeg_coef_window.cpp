#include "imaging/codecs/jpeg_coef_window.h"

#include <cstring>
#include <limits>

#include <jerror.h>

namespace imaging::codec {

namespace {

constexpr JDIMENSION NO_ROW = std::numeric_limits<JDIMENSION>::max();

// One coefficient array of libjpeg's, `slots` rows of it in memory: row r lives in slot
// r % slots while it is in the window.
struct WindowArray {
    JDIMENSION blocks_per_row = 0;
    JDIMENSION rows = 0;
    JDIMENSION max_access = 0;
    JDIMENSION slots = 0;
    JBLOCKARRAY slot_rows = nullptr;
    JDIMENSION* slot_holds = nullptr;  // the row each slot holds, or NO_ROW
    JDIMENSION next_row = 0;           // rows from here on were never in the window
    // The row pointers handed out: max_access of them and as many on either side, since
    // libjpeg's smoothing reads a row or two beyond what it asks for (its own store hands
    // out a pointer into the row array of the whole window). Rows out there that are not in
    // the window read as `zero_row`.
    JBLOCKROW* access = nullptr;
    JBLOCKROW zero_row = nullptr;
    WindowArray* next = nullptr;
};

struct Window {
    void (*library_realize)(j_common_ptr) = nullptr;
    WindowArray* arrays = nullptr;
    bool missed = false;
};

Window* window_of(j_common_ptr cinfo) {
    return static_cast<Window*>(cinfo->client_data);
}

jvirt_barray_ptr request(j_common_ptr cinfo, int pool_id, boolean, JDIMENSION blocks_per_row,
                         JDIMENSION rows, JDIMENSION max_access) {
    if (pool_id != JPOOL_IMAGE) ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool_id);
    auto* array = static_cast<WindowArray*>(
        (*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, sizeof(WindowArray)));
    *array = WindowArray{};
    array->blocks_per_row = blocks_per_row;
    array->rows = rows;
    array->max_access = max_access;
    Window* window = window_of(cinfo);
    array->next = window->arrays;
    window->arrays = array;
    return reinterpret_cast<jvirt_barray_ptr>(array);
}

void realize(j_common_ptr cinfo) {
    Window* window = window_of(cinfo);
    // Sample arrays, if any were asked for, stay with the library.
    window->library_realize(cinfo);
    for (WindowArray* a = window->arrays; a; a = a->next) {
        // Room for the rows one access spans, twice over, and the input's lead of a row.
        JDIMENSION slots = a->max_access * 2 + 2;
        if (slots > a->rows) slots = a->rows;
        if (slots < 1) slots = 1;
        a->slots = slots;
        a->slot_rows = (*cinfo->mem->alloc_barray)(cinfo, JPOOL_IMAGE, a->blocks_per_row, slots);
        a->slot_holds = static_cast<JDIMENSION*>(
            (*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, sizeof(JDIMENSION) * slots));
        for (JDIMENSION s = 0; s < slots; ++s)
            a->slot_holds[s] = NO_ROW;
        a->access = static_cast<JBLOCKROW*>(
            (*cinfo->mem->alloc_small)(cinfo, JPOOL_IMAGE, sizeof(JBLOCKROW) * 3 * a->max_access));
        a->zero_row = (*cinfo->mem->alloc_barray)(cinfo, JPOOL_IMAGE, a->blocks_per_row, 1)[0];
        std::memset(a->zero_row, 0, sizeof(JBLOCK) * a->blocks_per_row);
    }
}

JBLOCKARRAY access(j_common_ptr cinfo, jvirt_barray_ptr ptr, JDIMENSION start_row,
                   JDIMENSION num_rows, boolean) {
    auto* a = reinterpret_cast<WindowArray*>(ptr);
    if (num_rows > a->max_access || num_rows > a->slots || start_row > a->rows ||
        num_rows > a->rows - start_row || !a->slot_rows)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    const size_t row_bytes = sizeof(JBLOCK) * a->blocks_per_row;
    JBLOCKROW* handed = a->access + a->max_access;
    for (JDIMENSION i = 0; i < num_rows; ++i) {
        const JDIMENSION row = start_row + i;
        // Rows reached for the first time start out zero, as libjpeg's own store has them,
        // in the slots of the oldest rows; none of the rows of this access is among those.
        while (a->next_row <= row) {
            const JDIMENSION slot = a->next_row % a->slots;
            std::memset(a->slot_rows[slot], 0, row_bytes);
            a->slot_holds[slot] = a->next_row++;
        }
        const JDIMENSION slot = row % a->slots;
        if (a->slot_holds[slot] != row) {
            window_of(cinfo)->missed = true;
            ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
        }
        handed[i] = a->slot_rows[slot];
    }
    auto held_or_zero = [&](long long row) {
        if (row < 0 || row >= static_cast<long long>(a->next_row)) return a->zero_row;
        const JDIMENSION slot = static_cast<JDIMENSION>(row) % a->slots;
        return a->slot_holds[slot] == row ? a->slot_rows[slot] : a->zero_row;
    };
    for (JDIMENSION i = 1; i <= a->max_access; ++i) {
        *(handed - i) = held_or_zero(static_cast<long long>(start_row) - i);
        handed[num_rows - 1 + i] =
            held_or_zero(static_cast<long long>(start_row) + num_rows - 1 + i);
    }
    return handed;
}

}  // namespace

void use_coefficient_window(jpeg_decompress_struct& cinfo) {
    auto* common = reinterpret_cast<j_common_ptr>(&cinfo);
    auto* window =
        static_cast<Window*>((*cinfo.mem->alloc_small)(common, JPOOL_PERMANENT, sizeof(Window)));
    *window = Window{};
    window->library_realize = cinfo.mem->realize_virt_arrays;
    cinfo.client_data = window;
    cinfo.mem->request_virt_barray = request;
    cinfo.mem->realize_virt_arrays = realize;
    cinfo.mem->access_virt_barray = access;
}

bool coefficient_window_missed(const jpeg_decompress_struct& cinfo) {
    const auto* window = static_cast<const Window*>(cinfo.client_data);
    return window && window->missed;
}

}  // namespace imaging::codec
