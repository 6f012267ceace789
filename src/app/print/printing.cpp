#include "app/print/printing.h"

#include "winapp/scoped.h"

core::PageSetup page_setup_from(POINT paper_size, const RECT& margins) {
    return {{static_cast<int>(paper_size.x), static_cast<int>(paper_size.y)},
            static_cast<int>(margins.left),
            static_cast<int>(margins.top),
            static_cast<int>(margins.right),
            static_cast<int>(margins.bottom)};
}

core::Rect draw_print_page(HDC dc, HBITMAP bitmap, core::Size size, const core::PageSetup& page) {
    const core::Rect place = core::print_destination(page, GetDeviceCaps(dc, LOGPIXELSX),
                                                     GetDeviceCaps(dc, LOGPIXELSY), size);
    if (place.width <= 0 || place.height <= 0 || !bitmap) return {};
    winapp::ScopedMemoryDC source(dc);
    winapp::ScopedSelect selected(source.get(), bitmap);
    winapp::ScopedSaveDC saved(dc);
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);  // as HALFTONE requires after it is set
    StretchBlt(dc, place.x, place.y, place.width, place.height, source.get(), 0, 0, size.width,
               size.height, SRCCOPY);
    return place;
}

bool print_page(HDC dc, const std::wstring& job_name, HBITMAP bitmap, core::Size size,
                const core::PageSetup& page) {
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = job_name.c_str();
    if (StartDocW(dc, &doc) <= 0) return false;
    if (StartPage(dc) <= 0) {
        AbortDoc(dc);
        return false;
    }
    draw_print_page(dc, bitmap, size, page);
    EndPage(dc);
    EndDoc(dc);
    return true;
}
