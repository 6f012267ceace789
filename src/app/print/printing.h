// Printing the document's picture on one page, laid out by core::print_destination. The
// drawing takes any device context, so that it can be watched on a bitmap of a page's size.
#pragma once

#include <windows.h>

#include <string>

#include "core/geometry.h"
#include "core/ui/print_layout.h"

// The page set-up as App keeps it for the Windows dialogs.
core::PageSetup page_setup_from(POINT paper_size, const RECT& margins);

// Stretches `bitmap` (`size` pixels) onto the page of `dc` where the page set-up puts it at the
// resolution `dc` reports; returns that place (empty: nothing drawn).
core::Rect draw_print_page(HDC dc, HBITMAP bitmap, core::Size size, const core::PageSetup& page);

// One job named `job_name` with that one page. False when the printer refused to start the
// job or the page (the job is then dropped).
bool print_page(HDC dc, const std::wstring& job_name, HBITMAP bitmap, core::Size size,
                const core::PageSetup& page);
