// The clipboard's memory blocks.
#include "app/platform/clipboard.h"

#include <shellapi.h>

#include <cstring>

#include "winapp/scoped.h"

UINT png_clipboard_format() {
    static const UINT format = RegisterClipboardFormatW(L"PNG");
    return format;
}

std::optional<imaging::Bytes> clipboard_bytes(UINT format) {
    HANDLE data = GetClipboardData(format);
    if (!data) return std::nullopt;
    const void* p = GlobalLock(data);
    if (!p) return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(p);
    imaging::Bytes copy(bytes, bytes + GlobalSize(data));
    GlobalUnlock(data);
    return copy;
}

bool set_clipboard_bytes(UINT format, std::span<const uint8_t> bytes) {
    winapp::ScopedGlobal block(GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
    if (!block) return false;
    void* p = GlobalLock(block.get());
    if (!p) return false;
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(block.get());
    // From here on the clipboard owns the block.
    if (!SetClipboardData(format, block.get())) return false;
    (void)block.release();
    return true;
}

std::optional<std::wstring> clipboard_first_file() {
    auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
    if (!drop || DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 0) return std::nullopt;
    // The clipboard keeps the drop: no DragFinish.
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    path.resize(DragQueryFileW(drop, 0, path.data(), length + 1));
    if (path.empty()) return std::nullopt;
    return path;
}
