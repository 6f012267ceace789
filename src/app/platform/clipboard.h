// The clipboard's memory blocks: reading a format's bytes, handing bytes over as a format,
// the registered "PNG" format, and the first file of a CF_HDROP. The clipboard must be open.
#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <string>

#include "imaging/info.h"

// The "PNG" format that browsers and image editors register and offer.
UINT png_clipboard_format();

// The bytes of `format`, or nothing when it is not there or cannot be read.
std::optional<imaging::Bytes> clipboard_bytes(UINT format);

// Puts `bytes` on the clipboard as `format`; false when the memory could not be had.
bool set_clipboard_bytes(UINT format, std::span<const uint8_t> bytes);

// The first file of the clipboard's CF_HDROP (files copied in Explorer), whatever its length.
std::optional<std::wstring> clipboard_first_file();
