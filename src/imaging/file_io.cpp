// Whole-file reading and atomic replacing.
#include "imaging/file_io.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <system_error>

#include "imaging/error.h"

namespace imaging {

std::string display_name(const std::filesystem::path& path) {
    // u8string keeps non-ASCII names readable in the message on every platform.
    auto u8 = path.filename().u8string();
    return std::string(u8.begin(), u8.end());
}

namespace {

// On Windows, libstdc++ implements rename with MoveFileExW(MOVEFILE_REPLACE_EXISTING), so it
// replaces an existing target there as it does on POSIX (the registry test checks both).
bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return !ec;
}

}  // namespace

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot open file: " + display_name(path));
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) throw Error("cannot read file: " + display_name(path));
    in.seekg(0, std::ios::beg);
    Bytes data(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size))
        throw Error("cannot read file: " + display_name(path));
    return data;
}

void replace_file(const std::filesystem::path& path, std::span<const uint8_t> data) {
    // A rename replaces a file whatever its permissions (and Wine lets it replace a read-only
    // one); a file its owner may not write is kept as the owner asked.
    {
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        if (!ec && std::filesystem::is_regular_file(status) &&
            (status.permissions() & std::filesystem::perms::owner_write) ==
                std::filesystem::perms::none)
            throw Error("cannot write file: " + display_name(path) + " is read-only");
    }
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path temp = path;
    temp += ".tmp" + std::to_string(stamp % 1000000) + "-" + std::to_string(counter++);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw Error("cannot write file: " + display_name(path));
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            throw Error("cannot write file: " + display_name(path));
        }
    }
    if (!rename_over(temp, path)) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        throw Error("cannot write file: " + display_name(path));
    }
}

}  // namespace imaging
