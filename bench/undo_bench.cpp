// Undo and redo through compressed history entries of the photo: how long a step takes, how
// small an entry gets and how long compressing it takes (on the history's background thread).
//
//   velumo_undo_bench DIR     (DIR holds photo.rgb and photo.size, made by bench/prepare.py)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/document/packed_image.h"
#include "core/document/undo_stack.h"
#include "imaging/ops/invert.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

imaging::ImagePtr load_photo(const std::string& dir) {
    int w = 0, h = 0;
    std::ifstream(dir + "/photo.size") >> w >> h;
    std::ifstream f(dir + "/photo.rgb", std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(f), {}};
    auto img = std::make_shared<imaging::Image>(imaging::Mode::RGB, w, h);
    if (bytes.size() != img->byte_size()) throw imaging::Error("photo.rgb: wrong size");
    std::copy(bytes.begin(), bytes.end(), img->data());
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: velumo_undo_bench DIR\n");
        return 2;
    }
    const imaging::ImagePtr photo = load_photo(argv[1]);
    std::printf("photo %d x %d RGB, %.1f MB\n", photo->width(), photo->height(),
                photo->byte_size() / 1e6);

    auto start = Clock::now();
    const core::PackedImage packed = core::pack_image(*photo);
    const double pack_ms = ms_since(start);
    start = Clock::now();
    const imaging::Image back = core::unpack_image(packed);
    const double unpack_ms = ms_since(start);
    std::printf("pack %.0f ms, %.1f MB (ratio %.2f); unpack %.0f ms\n", pack_ms,
                packed.memory_bytes() / 1e6,
                static_cast<double>(photo->byte_size()) / packed.memory_bytes(), unpack_ms);

    core::UndoStack history;
    history.clear(photo);
    imaging::ImagePtr state = photo;
    for (int i = 0; i < 4; ++i) {
        state = std::make_shared<imaging::Image>(imaging::invert(*state));
        history.push(state);
    }
    state.reset();
    history.wait_idle();
    std::printf("history of 5 photos holds %.1f MB beyond the current one\n",
                history.held_bytes() / 1e6);
    for (int i = 0; i < 4; ++i) {
        start = Clock::now();
        history.undo();
        std::printf("undo to %d: %.0f ms\n", history.index(), ms_since(start));
    }
    for (int i = 0; i < 4; ++i) {
        start = Clock::now();
        history.redo();
        std::printf("redo to %d: %.0f ms\n", history.index(), ms_since(start));
    }
    return 0;
}
