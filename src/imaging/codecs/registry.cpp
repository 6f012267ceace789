// The codec registry: readers tried by content in registration order, writers by format name,
// and the extension map the program builds its file filters from.
#include "imaging/codecs/registry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/file_io.h"

namespace imaging {
namespace {

// Shared state behind one mutex; every list is searched linearly and keeps insertion order, which
// for readers is the detection order.
struct Registry {
    std::mutex mutex;
    std::vector<CodecReader> readers;  // detection order
    std::vector<std::pair<std::string, CodecWriter>> writers;
    std::vector<std::pair<std::string, std::string>> extensions;         // (".ext", FORMAT)
    std::vector<std::pair<std::string, SaveOptions>> extension_options;  // (".ext", defaults)
};

// The storage, built on the first call; other code reaches it through registry(), which adds the
// builtins first.
Registry& raw_registry() {
    static Registry registry;
    return registry;
}

// The library's own codecs register on first use, so static linking can never drop them and
// the program's registrations (made after) replace them cleanly.
thread_local bool t_registering_builtins = false;

Registry& registry() {
    // Other threads that call during the first registration wait in call_once until
    // register_builtin_codecs returns.
    static std::once_flag once;
    // The builtins' own register_* calls land here again on this thread: let them through.
    if (t_registering_builtins) return raw_registry();
    std::call_once(once, [] {
        // Without this flag, the builtins' register_* calls would call call_once again on the same
        // thread before it had finished.
        t_registering_builtins = true;
        codec::register_builtin_codecs();
        t_registering_builtins = false;
    });
    return raw_registry();
}

// Lower-cases and adds a missing leading dot: 'PNG' and '.Png' both become '.png', and an empty
// string becomes '.'.
std::string normalise_extension(std::string_view ext) {
    std::string e = codec::ascii_lower(ext);
    if (e.empty() || e[0] != '.') e.insert(e.begin(), '.');
    return e;
}

// Returns a copy, which stays usable after the lock is released.
std::optional<CodecReader> find_reader(std::string_view format) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& reader : r.readers)
        if (reader.format == format) return reader;
    return std::nullopt;
}

std::optional<CodecWriter> find_writer(std::string_view format) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& [name, writer] : r.writers)
        if (name == format) return writer;
    return std::nullopt;
}

}  // namespace

// --- SaveOptions --------------------------------------------------------------------------

void SaveOptions::erase(std::string_view key) {
    // A missing key is ignored.
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
}

// Null when the key is absent; otherwise points into the stored values.
const InfoValue* SaveOptions::get(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

namespace {
[[noreturn]] void bad_option(std::string_view key, std::string_view want) {
    throw Error("option " + std::string(key) + ": " + std::string(want) + " expected");
}

// A number, or text that is one number and nothing else.
std::optional<double> number_of(const InfoValue& v) {
    if (v.is_number()) return v.as_double();
    if (v.is_text()) {
        try {
            size_t used = 0;
            // stod skips leading whitespace and stops at the first byte it cannot use, so ' 12'
            // passes but '12px' is refused; text it cannot parse or that is out of range throws
            // and counts as no number.
            double d = std::stod(v.as_text(), &used);
            if (used == v.as_text().size()) return d;
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}
}  // namespace

// An absent key gives the fallback; a present value that is not an integer throws rather than
// falling back.
int64_t SaveOptions::get_int(std::string_view key, int64_t fallback) const {
    const InfoValue* v = get(key);
    if (!v) return fallback;
    if (v->is_int()) return v->as_int();
    // Doubles are truncated toward zero: 2.9 gives 2.
    if (v->is_double()) return static_cast<int64_t>(v->as_double());
    if (v->is_text()) {
        try {
            size_t used = 0;
            // Text must be one whole base-10 integer: '3.5' and '0x10' stop early and throw.
            long long n = std::stoll(v->as_text(), &used);
            if (used == v->as_text().size()) return n;
        } catch (const std::exception&) {
        }
    }
    bad_option(key, "integer");
}

double SaveOptions::get_double(std::string_view key, double fallback) const {
    const InfoValue* v = get(key);
    if (!v) return fallback;
    if (std::optional<double> d = number_of(*v)) return *d;
    bad_option(key, "number");
}

// A list holds one value per frame, and indexes past its end reuse the last value: the list (100,
// 200) at index 5 gives 200.
int SaveOptions::get_frame_int(std::string_view key, size_t index, int fallback) const {
    const InfoValue* v = get(key);
    if (!v) return fallback;
    if (v->is_list()) {
        const InfoList& list = v->as_list();
        // An empty list counts as unset.
        if (list.empty()) return fallback;
        v = &list[std::min(index, list.size() - 1)];
    }
    const std::optional<double> d = number_of(*v);
    if (!d || std::isnan(*d)) bad_option(key, "number or list of numbers");
    // Clamped before the conversion: a double beyond int has no defined conversion.
    constexpr double LOW = std::numeric_limits<int>::min(), HIGH = std::numeric_limits<int>::max();
    // Infinities become the int limits and fractions truncate toward zero.
    return static_cast<int>(std::clamp(*d, LOW, HIGH));
}

std::optional<Dpi> SaveOptions::get_dpi() const {
    const InfoValue* v = get("dpi");
    if (!v) return std::nullopt;
    std::optional<double> x, y;
    // A single number or numeric text sets both axes, so 300 gives (300, 300); a list of any other
    // length is no number and throws.
    if (v->is_list() && v->as_list().size() == 2) {
        x = number_of(v->as_list()[0]);
        y = number_of(v->as_list()[1]);
    } else {
        x = y = number_of(*v);
    }
    // The comparisons are false for NaN, so it is refused with the rest.
    constexpr double INF = std::numeric_limits<double>::infinity();
    if (!x || !y || !(*x > 0 && *x<INF&& * y> 0 && *y < INF))
        bad_option("dpi", "positive number or (x, y) pair of them");
    return Dpi{*x, *y};
}

// Numbers are true when non-zero; text is matched case-insensitively against a fixed set, with
// empty text false, and anything else, '2' included, throws.
bool SaveOptions::get_bool(std::string_view key, bool fallback) const {
    const InfoValue* v = get(key);
    if (!v) return fallback;
    if (v->is_number()) return v->as_double() != 0;
    if (v->is_text()) {
        std::string t = codec::ascii_lower(v->as_text());
        if (t == "1" || t == "true" || t == "yes" || t == "on") return true;
        if (t == "0" || t == "false" || t == "no" || t == "off" || t.empty()) return false;
    }
    bad_option(key, "truth value");
}

std::string SaveOptions::get_text(std::string_view key, std::string fallback) const {
    const InfoValue* v = get(key);
    if (!v) return fallback;
    if (v->is_text()) return v->as_text();
    // Numbers come back in the text form to_string gives them.
    if (v->is_number()) return v->to_string();
    bad_option(key, "text");
}

// There is no fallback: a missing key gives empty bytes, the same result as an empty value.
Bytes SaveOptions::get_bytes(std::string_view key) const {
    const InfoValue* v = get(key);
    if (!v) return {};
    if (v->is_bytes()) return v->as_bytes();
    // Text gives its bytes unchanged.
    if (v->is_text()) return Bytes(v->as_text().begin(), v->as_text().end());
    bad_option(key, "bytes");
}

// --- Registration -------------------------------------------------------------------------

void register_reader(CodecReader reader) {
    // A format already present is replaced in place and keeps its detection position; a new one is
    // appended last.
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& existing : r.readers)
        if (existing.format == reader.format) {
            existing = std::move(reader);
            return;
        }
    r.readers.push_back(std::move(reader));
}

// Same replace-or-append rule as readers, keyed by the exact format name.
void register_writer(std::string format, CodecWriter writer) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& [name, existing] : r.writers)
        if (name == format) {
            existing = std::move(writer);
            return;
        }
    r.writers.emplace_back(std::move(format), std::move(writer));
}

void register_extensions(std::string_view format, std::initializer_list<std::string_view> exts) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (std::string_view ext : exts) {
        // Each extension maps to one format, so registering it again moves it to the new format.
        std::string e = normalise_extension(ext);
        auto it = std::find_if(r.extensions.begin(), r.extensions.end(),
                               [&](const auto& entry) { return entry.first == e; });
        if (it != r.extensions.end())
            it->second = std::string(format);
        else
            r.extensions.emplace_back(std::move(e), std::string(format));
    }
}

// --- Queries ------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> registered_extensions() {
    // A copy taken under the lock.
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.extensions;
}

bool has_reader(std::string_view format) {
    return find_reader(format).has_value();
}

bool has_writer(std::string_view format) {
    return find_writer(format).has_value();
}

// Replaces the whole default set for the extension; keys from an earlier set are not merged in.
void register_extension_options(std::string_view ext, SaveOptions defaults) {
    std::string e = normalise_extension(ext);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& [name, existing] : r.extension_options)
        if (name == e) {
            existing = std::move(defaults);
            return;
        }
    r.extension_options.emplace_back(std::move(e), std::move(defaults));
}

std::optional<SaveOptions> extension_options(std::string_view ext) {
    std::string e = normalise_extension(ext);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& [name, defaults] : r.extension_options)
        if (name == e) return defaults;
    return std::nullopt;
}

// Case-insensitive through normalise_extension.
std::optional<std::string> format_for_extension(std::string_view ext) {
    std::string e = normalise_extension(ext);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& [name, format] : r.extensions)
        if (name == e) return format;
    return std::nullopt;
}

std::optional<std::string> detect_format(std::span<const uint8_t> head) {
    std::vector<CodecReader> readers;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        // The readers are copied so accept runs without the lock, and registrations made meanwhile
        // leave the walked list unchanged.
        readers = r.readers;
    }
    for (const auto& reader : readers)
        if (reader.detect && reader.accept && reader.accept(head)) return reader.format;
    return std::nullopt;
}

// --- Opening and saving -------------------------------------------------------------------

Image open_memory(std::shared_ptr<const Bytes> data, std::span<const std::string> formats) {
    // A null pointer fails with the same message as unrecognised data.
    if (!data) throw Error("cannot identify image file");
    std::vector<CodecReader> readers;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        readers = r.readers;
    }
    std::span<const uint8_t> bytes(*data);
    for (const auto& reader : readers) {
        bool named = std::find(formats.begin(), formats.end(), reader.format) != formats.end();
        // With formats given, only named readers are tried, in registration order rather than the
        // order of formats; a named reader is tried even without its detect flag, but its accept
        // must still match.
        if (!formats.empty() && !named) continue;
        if (!reader.detect && !named) continue;
        if (!reader.accept || !reader.accept(bytes)) continue;
        // The first accepting reader decides: an error from open propagates and no later reader is
        // tried.
        Image image = reader.open(data);
        if (reader.names_format) image.set_format(reader.format);
        return image;
    }
    throw Error("cannot identify image file");
}

Image open_memory(std::span<const uint8_t> data, std::span<const std::string> formats) {
    // The span is copied into shared bytes, the form the readers receive.
    return open_memory(std::make_shared<const Bytes>(data.begin(), data.end()), formats);
}

Image open_file(const std::filesystem::path& path, std::span<const std::string> formats) {
    // The whole file is read into memory before any reader runs.
    return open_memory(std::make_shared<const Bytes>(read_file(path)), formats);
}

Bytes save_memory(const Image& image, std::string_view format, const SaveOptions& options) {
    // Exact, case-sensitive match on the writer name.
    auto writer = find_writer(format);
    if (!writer) throw Error("no writer for format " + std::string(format));
    require_pixels(image, "save");
    Bytes out;
    (*writer)(image, out, options);
    return out;
}

void save_file(const Image& image, const std::filesystem::path& path, std::string_view format,
               const SaveOptions& options) {
    auto ext8 = path.extension().u8string();
    const std::string ext(ext8.begin(), ext8.end());
    const std::optional<std::string> by_extension =
        ext.empty() ? std::nullopt : format_for_extension(ext);
    std::string name(format);
    if (name.empty()) {
        if (!by_extension) throw Error("unknown file extension: " + (ext.empty() ? "(none)" : ext));
        name = *by_extension;
    }
    // The extension may stand for a variant of the format (a bare JPEG 2000 codestream for
    // ".j2k"): its default options fill in what the caller left unset.
    SaveOptions merged = options;
    // Defaults apply only when the extension maps to the format being written: if '.abc' maps to
    // 'ABC', saving 'ABC' fills unset keys from the '.abc' defaults, while saving 'XYZ' to the
    // same path ignores them; keys the caller set always win.
    if (by_extension == name)
        if (std::optional<SaveOptions> defaults = extension_options(ext))
            for (const auto& [key, value] : defaults->values())
                if (!merged.has(key)) merged.set(key, value);
    // The image is fully encoded before replace_file is called, so a writer error returns before
    // the path is touched.
    replace_file(path, save_memory(image, name, merged));
}

}  // namespace imaging
