// Owners of Windows handles. Every handle the framework or the program makes has one owner that
// gives it back on every way out of its scope, an exception included: GDI objects, device
// contexts and what is selected into them, menus, icons, accelerator tables, image lists,
// registry keys, COM interfaces and strings, and COM itself. Nothing else in the tree calls the
// release functions; they live here, below both the framework and the program, so that both
// use the same types.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstddef>
#include <string>
#include <utility>

namespace winapp {

// A handle with exactly one owner; `Close::close` gives it back. Movable, not copyable.
template <class Handle, class Close>
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    friend bool operator==(const UniqueHandle& a, std::nullptr_t) { return a.handle_ == nullptr; }

    // Gives up ownership without closing.
    Handle release() { return std::exchange(handle_, nullptr); }
    void reset(Handle handle = nullptr) {
        Handle old = std::exchange(handle_, handle);
        if (old) Close::close(old);
    }
    // For Windows calls that return a handle through a pointer; closes the held one first.
    Handle* put() {
        reset();
        return &handle_;
    }

  private:
    Handle handle_ = nullptr;
};

namespace close {
struct GdiObject {
    static void close(HGDIOBJ object) { DeleteObject(object); }
};
struct Icon {
    static void close(HICON icon) { DestroyIcon(icon); }
};
struct Menu {
    static void close(HMENU menu) { DestroyMenu(menu); }
};
struct Accelerators {
    static void close(HACCEL table) { DestroyAcceleratorTable(table); }
};
struct ImageList {
    static void close(HIMAGELIST list) { ImageList_Destroy(list); }
};
struct RegKey {
    static void close(HKEY key) { RegCloseKey(key); }
};
struct CreatedDC {
    static void close(HDC dc) { DeleteDC(dc); }
};
struct Global {
    static void close(HGLOBAL memory) { GlobalFree(memory); }
};
struct Local {
    static void close(void* memory) { LocalFree(memory); }
};
struct Bstr {
    static void close(BSTR text) { SysFreeString(text); }
};
struct KernelHandle {
    static void close(HANDLE handle) { CloseHandle(handle); }
};
struct ChangeNotification {
    static void close(HANDLE handle) { FindCloseChangeNotification(handle); }
};
}  // namespace close

using ScopedBitmap = UniqueHandle<HBITMAP, close::GdiObject>;
using ScopedPen = UniqueHandle<HPEN, close::GdiObject>;
using ScopedBrush = UniqueHandle<HBRUSH, close::GdiObject>;
using ScopedFont = UniqueHandle<HFONT, close::GdiObject>;
// Only for icons made or loaded without LR_SHARED: a shared icon belongs to the system.
using ScopedIcon = UniqueHandle<HICON, close::Icon>;
// A menu that no window holds (a popup); a window destroys its menu bar itself.
using ScopedMenu = UniqueHandle<HMENU, close::Menu>;
using ScopedAccel = UniqueHandle<HACCEL, close::Accelerators>;
using ScopedImageList = UniqueHandle<HIMAGELIST, close::ImageList>;
using ScopedRegKey = UniqueHandle<HKEY, close::RegKey>;
// A device context that was created rather than borrowed from a window: a printer's.
using ScopedCreatedDC = UniqueHandle<HDC, close::CreatedDC>;
using ScopedGlobal = UniqueHandle<HGLOBAL, close::Global>;
// Memory that a Windows function allocated with LocalAlloc for the caller to free.
template <class T>
using ScopedLocal = UniqueHandle<T*, close::Local>;
// A kernel object: event, thread, file mapping.
using ScopedHandle = UniqueHandle<HANDLE, close::KernelHandle>;
// A folder's change notification. FindFirstChangeNotificationW fails with
// INVALID_HANDLE_VALUE, which is never stored here: the empty owner stands for no notification.
using ScopedChangeNotification = UniqueHandle<HANDLE, close::ChangeNotification>;

// The key `path` under `root`, opened or (create_reg_key) created if missing; empty when
// Windows refuses. What a failed call leaves in its result is never taken as a key.
inline ScopedRegKey open_reg_key(HKEY root, const wchar_t* path) {
    HKEY key = nullptr;
    return ScopedRegKey(RegOpenKeyW(root, path, &key) == ERROR_SUCCESS ? key : nullptr);
}
inline ScopedRegKey create_reg_key(HKEY root, const wchar_t* path) {
    HKEY key = nullptr;
    return ScopedRegKey(RegCreateKeyW(root, path, &key) == ERROR_SUCCESS ? key : nullptr);
}

// A memory device context compatible with `reference` (the screen when null).
class ScopedMemoryDC {
  public:
    explicit ScopedMemoryDC(HDC reference) : dc_(CreateCompatibleDC(reference)) {}
    HDC get() const { return dc_.get(); }

  private:
    ScopedCreatedDC dc_;
};

// A device context borrowed from a window (GetDC: the client area; GetWindowDC: the whole
// window, frame included) and given back with ReleaseDC.
class ScopedDC {
  public:
    // The client area of `hwnd`; of the screen when null.
    explicit ScopedDC(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
    ~ScopedDC() {
        if (dc_) ReleaseDC(hwnd_, dc_);
    }
    ScopedDC(const ScopedDC&) = delete;
    ScopedDC& operator=(const ScopedDC&) = delete;
    HDC get() const { return dc_; }

  protected:
    ScopedDC(HWND hwnd, HDC dc) : hwnd_(hwnd), dc_(dc) {}

  private:
    HWND hwnd_;
    HDC dc_;
};

class ScopedWindowDC : public ScopedDC {
  public:
    explicit ScopedWindowDC(HWND hwnd) : ScopedDC(hwnd, GetWindowDC(hwnd)) {}
};

// BeginPaint and EndPaint around one WM_PAINT.
class ScopedPaint {
  public:
    explicit ScopedPaint(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &ps_)) {}
    ~ScopedPaint() { EndPaint(hwnd_, &ps_); }
    ScopedPaint(const ScopedPaint&) = delete;
    ScopedPaint& operator=(const ScopedPaint&) = delete;
    HDC dc() const { return dc_; }
    // The part to paint.
    const RECT& update() const { return ps_.rcPaint; }

  private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
    HDC dc_;
};

// Selects an object into a device context and puts the previous one back at scope end, so
// that the object can be deleted afterwards and the context is left as it was found. A null
// object selects nothing.
class ScopedSelect {
  public:
    ScopedSelect(HDC dc, HGDIOBJ object)
        : dc_(dc), old_(object ? SelectObject(dc, object) : nullptr) {}
    ~ScopedSelect() {
        if (old_) SelectObject(dc_, old_);
    }
    ScopedSelect(const ScopedSelect&) = delete;
    ScopedSelect& operator=(const ScopedSelect&) = delete;

  private:
    HDC dc_;
    HGDIOBJ old_;
};

// The whole drawing state of a device context (selected objects, colours, background mode),
// saved now and restored at scope end: for drawing on a context that belongs to someone else.
class ScopedSaveDC {
  public:
    explicit ScopedSaveDC(HDC dc) : dc_(dc), saved_(SaveDC(dc)) {}
    ~ScopedSaveDC() {
        if (saved_) RestoreDC(dc_, saved_);
    }
    ScopedSaveDC(const ScopedSaveDC&) = delete;
    ScopedSaveDC& operator=(const ScopedSaveDC&) = delete;

  private:
    HDC dc_;
    int saved_;
};

// COM for the calling thread, from construction to destruction. A failed initialisation
// (another apartment model already chosen on this thread) is not undone.
class ScopedCom {
  public:
    explicit ScopedCom(DWORD model = COINIT_APARTMENTTHREADED)
        : hr_(CoInitializeEx(nullptr, model)) {}
    ~ScopedCom() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ScopedCom(const ScopedCom&) = delete;
    ScopedCom& operator=(const ScopedCom&) = delete;
    bool initialised() const { return SUCCEEDED(hr_); }

  private:
    HRESULT hr_;
};

// An owned COM interface pointer, released when dropped or replaced.
template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For calls that return an interface through a pointer; releases the held one first.
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    void reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }

  private:
    T* p_ = nullptr;
};

// A COM string, freed with SysFreeString.
class ScopedBstr {
  public:
    ScopedBstr() = default;
    explicit ScopedBstr(const std::wstring& text)
        : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    BSTR get() const { return b_.get(); }
    BSTR* put() { return b_.put(); }
    std::wstring text() const {
        return b_ ? std::wstring(b_.get(), SysStringLen(b_.get())) : std::wstring();
    }

  private:
    UniqueHandle<BSTR, close::Bstr> b_;
};

}  // namespace winapp
