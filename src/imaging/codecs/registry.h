// The codec registry: format detection, the extension map, readers and writers by format name,
// and opening and saving images through them.
//
// Readers are tried in registration order on the first bytes of the data (content decides,
// never the extension); writers are chosen by an explicit format name or by the extension of
// the target path. The program registers its own readers and writers here; registering a
// reader or writer under an existing name replaces it in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/image.h"
#include "imaging/info.h"

namespace imaging {

// A resolution in dots per inch, per axis.
struct Dpi {
    double x = 0, y = 0;
};

// Encoder options: option name -> value, plus the extra frames of a multi-frame save.
// Common names: quality, optimize, progressive, subsampling, compress_level, transparency,
// duration (int or list), loop, save_all, dpi, icc_profile, exif, interlace, background,
// disposal, bits. Truth values are integers 0/1.
class SaveOptions {
  public:
    SaveOptions() = default;
    SaveOptions(std::initializer_list<std::pair<const std::string, InfoValue>> values)
        : values_(values.begin(), values.end()) {}

    void set(std::string key, InfoValue value) { values_[std::move(key)] = std::move(value); }
    void erase(std::string_view key);
    bool has(std::string_view key) const { return get(key) != nullptr; }
    const InfoValue* get(std::string_view key) const;

    // Typed reads with a default; a value of the wrong type is an Error naming the option.
    int64_t get_int(std::string_view key, int64_t fallback) const;
    double get_double(std::string_view key, double fallback) const;
    bool get_bool(std::string_view key, bool fallback) const;
    std::string get_text(std::string_view key, std::string fallback = {}) const;
    Bytes get_bytes(std::string_view key) const;  // empty when absent

    // `dpi`: one number for both axes or a list of two (x, y), each positive and finite;
    // nullopt when absent, an Error naming the option for anything else. Each writer stores it
    // at the nearest value its header can hold.
    std::optional<Dpi> get_dpi() const;
    // A per-frame option (duration, disposal, blend): a list gives frame `index` its entry and
    // later frames its last one; a single number holds for every frame; absent or an empty list
    // gives `fallback`. Values beyond int are clamped.
    int get_frame_int(std::string_view key, size_t index, int fallback) const;

    const InfoMap& values() const { return values_; }

    // Frames after the first for save_all (the first frame is the image passed to the writer).
    std::vector<const Image*> append_images;

  private:
    InfoMap values_;
};

// A reader: a content test on the first bytes and an open function over the whole buffer.
// `open` may keep the buffer (shared) for frames decoded later.
struct CodecReader {
    std::string format;
    std::function<bool(std::span<const uint8_t>)> accept;
    std::function<Image(std::shared_ptr<const Bytes>)> open;
    // False for formats without a signature (DIB, raw): used only when asked for by name.
    bool detect = true;
    // False for a reader whose pictures name no format (a program's own reader that stands in
    // for a plain picture format): the opened image's `format` stays empty.
    bool names_format = true;
};

// A writer appends the encoded file to `out`.
using CodecWriter = std::function<void(const Image&, Bytes& out, const SaveOptions&)>;

// --- Registration ------------------------------------------------------------------------
void register_reader(CodecReader reader);
void register_writer(std::string format, CodecWriter writer);
// Maps extensions (lower-cased, with their dot, e.g. ".png") to a format name, keeping the
// order of first registration; registering a known extension again only changes its format.
void register_extensions(std::string_view format, std::initializer_list<std::string_view> exts);

// --- Queries -----------------------------------------------------------------------------
// (extension, format) in registration order: the program builds its file filters from it.
std::vector<std::pair<std::string, std::string>> registered_extensions();
bool has_reader(std::string_view format);
bool has_writer(std::string_view format);
// Format registered for an extension (any letter case, with or without the dot).
std::optional<std::string> format_for_extension(std::string_view ext);
// Default save options for files named with `ext`, for extensions that stand for a variant of
// their format; options the caller sets win.
void register_extension_options(std::string_view ext, SaveOptions defaults);
std::optional<SaveOptions> extension_options(std::string_view ext);
// First detecting reader whose content test accepts the data; nullopt when none does.
std::optional<std::string> detect_format(std::span<const uint8_t> head);

// --- Opening and saving ------------------------------------------------------------------
// Decodes by content. `formats`, when not empty, limits the readers tried to these names
// (a reader without detection is used only this way). Throws Error("cannot identify image
// file") when no reader accepts the data. The result carries its format name.
Image open_memory(std::shared_ptr<const Bytes> data, std::span<const std::string> formats = {});
Image open_memory(std::span<const uint8_t> data, std::span<const std::string> formats = {});
Image open_file(const std::filesystem::path& path, std::span<const std::string> formats = {});

// Encodes with the named format's writer ("unknown format" / "no writer for X" otherwise).
Bytes save_memory(const Image& image, std::string_view format, const SaveOptions& options = {});
// Writes by `format`, or when empty by the path's extension. The file is written to a
// temporary name in the same folder and renamed over the target at the end, so a failed write
// never leaves a partial file nor destroys an existing one.
void save_file(const Image& image, const std::filesystem::path& path, std::string_view format = {},
               const SaveOptions& options = {});

}  // namespace imaging
