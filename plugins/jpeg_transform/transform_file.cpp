/*
 * Rewrites a JPEG file on disk with a lossless transform. transform_file reads the whole file into
 * memory and composes two transforms: first the one that makes the picture upright from its EXIF
 * orientation, then the one requested. It hands the result to jt_transform along with edit_marker,
 * which resets the orientation in each APP1 payload. The output goes to replace_file, which writes
 * a temporary file beside the original and renames it over the original. Handle closes a Win32
 * file handle on every way out, and system_error turns error codes into the text that ends up in
 * Result::error.
 */
#include "transform_file.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "lossless.h"

namespace jpeg_transform {
namespace {

// FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, and LocalFree releases it.
// When no message exists, n is 0 and the code is shown as a number. System messages end in a line
// break, which is trimmed.
std::wstring system_error(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text = n ? std::wstring(buffer, n) : L"error " + std::to_wstring(code);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return text;
}

class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    // Closes before the end of scope so the file can be renamed or deleted; the destructor then
    // does nothing.
    void close() {
        if (ok()) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE h_;
};

bool read_file(const std::wstring& path, std::vector<unsigned char>& bytes, std::wstring& error) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.ok() || !GetFileSizeEx(file.get(), &size)) {
        error = system_error(GetLastError());
        return false;
    }
    // At most 2^31 - 1 bytes, so the size fits the DWORD of a single ReadFile call.
    if (size.QuadPart > 0x7FFFFFFF) {
        error = L"The file is too large.";
        return false;
    }
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!bytes.empty() &&
        (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) ||
         got != bytes.size())) {
        error = system_error(GetLastError());
        return false;
    }
    return true;
}

// 0xE1 is the APP1 marker, which carries EXIF and XMP alike. Both edits keep the payload's length,
// so it is returned unchanged.
unsigned int edit_marker(void*, int marker, unsigned char* data, unsigned int length) {
    if (marker == 0xE1) {
        exif_reset_orientation(data, length);
        xmp_reset_orientation(data, length);
    }
    return length;
}

}  // namespace

std::wstring replace_file(const std::wstring& path, const unsigned char* data, size_t size) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return system_error(GetLastError());
    if (attributes & FILE_ATTRIBUTE_READONLY) return L"The file is read-only.";
    if (size > 0xFFFFFFFF) return L"The result is too large.";

    wchar_t suffix[48];
    // With process 1234 and tick count 567890, the temporary file is path + ".1234-567890.tmp".
    // CREATE_NEW fails rather than overwrite a file of that name.
    std::swprintf(suffix, 48, L".%lu-%lu.tmp", GetCurrentProcessId(), GetTickCount());
    const std::wstring temp = path + suffix;
    Handle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) return L"The new file could not be written: " + system_error(GetLastError());
    DWORD written = 0;
    const bool ok = WriteFile(file.get(), data, static_cast<DWORD>(size), &written, nullptr) &&
                    written == size && FlushFileBuffers(file.get());
    // Read before close, which could change the last error.
    const DWORD write_error = GetLastError();
    file.close();
    if (!ok) {
        DeleteFileW(temp.c_str());
        return L"The new file could not be written: " + system_error(write_error);
    }
    // The temporary file is in the same folder, so this is a rename on one volume, not a copy.
    if (!MoveFileExW(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD move_error = GetLastError();
        DeleteFileW(temp.c_str());
        return L"The file could not be replaced: " + system_error(move_error);
    }
    return {};
}

Result transform_file(const std::wstring& path, Op op, bool allow_trim) {
    Result result;
    std::vector<unsigned char> in;
    if (!read_file(path, in, result.error)) return result;
    // The upright transform comes first because the output's orientation is set to 1, so the
    // pixels must be stored as they were shown.
    const Op total = compose(upright_op(jpeg_exif_orientation(in.data(), in.size())), op);

    unsigned char* out = nullptr;
    size_t out_size = 0;
    char error[200] = {};
    const int code = jt_transform(in.data(), in.size(), static_cast<int>(total), allow_trim ? 1 : 0,
                                  edit_marker, nullptr, &out, &out_size, error, sizeof error);
    if (code == JT_NEEDS_TRIM) {
        result.outcome = Outcome::needs_trim;
        return result;
    }
    if (code != JT_OK) {
        std::wstring text;
        // Each byte of libjpeg's message becomes one wide character.
        for (const char* c = error; *c; ++c)
            text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
        result.error = L"The file could not be read as a JPEG picture: " + text;
        return result;
    }
    result.error = replace_file(path, out, out_size);
    jt_free(out);
    result.outcome = result.error.empty() ? Outcome::done : Outcome::failed;
    return result;
}

}  // namespace jpeg_transform
