// Image information, driven as a user does (the list's texts, Copy, sizing), and the printed
// page drawn on a bitmap of an A4 page instead of paper.
#include <windows.h>

#include <commctrl.h>
#include <dlgs.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/app_test_util.h"
#include "app/dialog_test_util.h"
#include "app/print/printing.h"
#include "app/resources.h"
#include "app/view/image.h"
#include "winapp/test_util.h"

namespace {

using dialog_test::click;
using dialog_test::Script;
using Cells = std::vector<std::pair<std::wstring, std::wstring>>;

const std::filesystem::path PHOTO =
    std::filesystem::path(VELUMO_TEST_DATA_DIR) / "metadata" / "photo.jpg";

std::wstring cell(HWND list, int item, int sub_item) {
    wchar_t text[512] = {};
    LVITEMW lv{};
    lv.iSubItem = sub_item;
    lv.pszText = text;
    lv.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
    return text;
}

Cells list_cells(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_LSV1);
    Cells cells;
    const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        cells.emplace_back(cell(list, i, 0), cell(list, i, 1));
    return cells;
}

std::wstring clipboard_text() {
    if (!OpenClipboard(nullptr)) return L"<clipboard not open>";
    std::wstring text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

bool contains(const Cells& cells, const std::wstring& label, const std::wstring& value) {
    return std::find(cells.begin(), cells.end(), std::pair{label, value}) != cells.end();
}

using InfoPrintTest = app_test::DocumentTest;

TEST_F(InfoPrintTest, InfoListsThePhotosPropertiesAndCopiesThemAsText) {
    App app({});
    app.load_file(PHOTO);
    ASSERT_TRUE(app.doc.img);
    // Nothing on the clipboard before: what is read afterwards is the copy.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();

    Cells cells;
    std::wstring copied;
    bool open_after_copy = false;
    Script script({dialog_test::on(L"Image Information", [&](HWND d) {
        cells = list_cells(d);
        click(d, IDOK);
        copied = clipboard_text();
        open_after_copy = IsWindow(d) && IsWindowVisible(d);
        click(d, IDCANCEL);
    })});
    app_test::command(app, IDM_IMAGE_INFOS);
    ASSERT_TRUE(script.finished());

    ASSERT_GE(cells.size(), 20u);
    EXPECT_EQ(cells.front(), (std::pair<std::wstring, std::wstring>{L"General Properties:", L""}));
    EXPECT_EQ(cells.back(), (std::pair<std::wstring, std::wstring>{L"", L""}));
    EXPECT_TRUE(contains(cells, L"Format", L"JPEG"));
    EXPECT_TRUE(contains(cells, L"Size", L"8 x 6"));
    EXPECT_TRUE(contains(cells, L"File name", L"photo.jpg"));
    EXPECT_TRUE(contains(cells, L"File size", L"1.30 KiB (1,327 Bytes)"));
    EXPECT_TRUE(contains(cells, L"CreatorTool", L"Velumo Test"));
    EXPECT_TRUE(contains(cells, L"EXIF - General:", L""));
    EXPECT_TRUE(contains(cells, L"Make", L"Velumo Camera"));
    EXPECT_TRUE(contains(cells, L"ExposureTime", L"0.004"));
    EXPECT_TRUE(contains(cells, L"GPSLatitudeRef", L"N"));
    for (const auto& [label, value] : cells) {
        if (label == L"File date/time") {
            EXPECT_TRUE(std::regex_match(value, std::wregex(LR"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
                << value;
        }
    }

    // The copy is the list, line by line, and the dialog stays open for more.
    std::wstring expected;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) expected += L"\r\n";
        expected +=
            cells[i].second.empty() ? cells[i].first : cells[i].first + L": " + cells[i].second;
    }
    EXPECT_EQ(copied, expected);
    EXPECT_NE(copied.find(L"\r\nMake: Velumo Camera\r\nModel: VC-1\r\n"), std::wstring::npos);
    EXPECT_TRUE(open_after_copy);
}

TEST_F(InfoPrintTest, InfoListAndButtonsFollowTheDialogsSize) {
    App app({});
    auto img = std::make_shared<imaging::Image>(imaging::Mode::RGB, 4, 4);
    open(app, img);
    RECT list{}, close{}, copy{}, client{};
    Script script({dialog_test::on(L"Image Information", [&](HWND d) {
        SetWindowPos(d, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
        GetClientRect(d, &client);
        for (auto [id, rc] : {std::pair{IDC_LSV1, &list}, {IDCANCEL, &close}, {IDOK, &copy}}) {
            GetWindowRect(GetDlgItem(d, id), rc);
            MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(rc), 2);
        }
        click(d, IDCANCEL);
    })});
    app_test::command(app, IDM_IMAGE_INFOS);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(list.left, 0);
    EXPECT_EQ(list.top, 0);
    EXPECT_EQ(list.right, client.right);
    EXPECT_EQ(list.bottom, client.bottom - 37);
    EXPECT_EQ(copy.left, 5);
    EXPECT_EQ(copy.top, client.bottom - 31);
    EXPECT_EQ(close.left, client.right - 96);
    EXPECT_EQ(close.top, client.bottom - 31);
    expect_unchanged(app, img);
}

bool have_printer() {
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed,
                  &count);
    return needed > 0;
}

TEST_F(InfoPrintTest, PageSetupKeepsWhatIsConfirmedForTheNextPrint) {
    if (!have_printer()) GTEST_SKIP() << "Windows shows no page set-up without a printer";
    App app({});
    const std::wstring caption = L"Setup Page";
    // Cancel after changes: nothing is kept.
    Script cancelled({dialog_test::on(caption, [](HWND d) {
        click(d, rad2);
        dialog_test::type(d, edt4, L"33");
        click(d, IDCANCEL);
    })});
    app_test::command(app, IDM_PAGE_SETUP);
    ASSERT_TRUE(cancelled.finished());
    EXPECT_EQ(app.pt_print_paper_size.x, 21000);
    EXPECT_EQ(app.pt_print_paper_size.y, 29700);
    EXPECT_EQ(app.rc_print_margins.left, 1000);

    // Landscape A4 with 20 mm margins all round.
    Script confirmed({dialog_test::on(caption, [](HWND d) {
        click(d, rad2);
        for (int id : {edt4, edt5, edt6, edt7})
            dialog_test::type(d, id, L"20");
        click(d, IDOK);
    })});
    app_test::command(app, IDM_PAGE_SETUP);
    ASSERT_TRUE(confirmed.finished());
    // A4 turned, as the printer's driver measures it (to within half a millimetre).
    EXPECT_NEAR(app.pt_print_paper_size.x, 29700, 50);
    EXPECT_NEAR(app.pt_print_paper_size.y, 21000, 50);
    const RECT& m = app.rc_print_margins;
    EXPECT_EQ((std::array<LONG, 4>{m.left, m.top, m.right, m.bottom}),
              (std::array<LONG, 4>{2000, 2000, 2000, 2000}));
}

// A printer for the print dialog to offer: the system's, else one installed for the test's
// run on Wine's PostScript driver, described as an A4 PostScript printer of its own, on a
// port nothing is sent to, and removed afterwards.
class TestPrinter {
  public:
    TestPrinter() {
        if (have_printer()) return;
        static const char PPD[] =
            "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
            "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
            "*PCFileName: \"VELUMO.PPD\"\n*Manufacturer: \"Velumo\"\n*Product: \"(Velumo Test)\"\n"
            "*ModelName: \"Velumo Test\"\n*ShortNickName: \"Velumo Test\"\n"
            "*NickName: \"Velumo Test\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
            "*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n"
            "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
            "*OpenUI *PageSize/Media Size: PickOne\n*DefaultPageSize: A4\n"
            "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
            "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"18 36 577 806\"\n"
            "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n"
            "*DefaultResolution: 300dpi\n";
        wchar_t folder[MAX_PATH] = {};
        DWORD needed = 0;
        if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder),
                                        sizeof folder, &needed))
            return;
        ppd_ = std::filesystem::path(folder) / L"velumo-test.ppd";
        std::ofstream(ppd_, std::ios::binary) << PPD;
        std::wstring data_file = ppd_.wstring();
        DRIVER_INFO_3W driver{};
        driver.cVersion = 3;
        driver.pName = const_cast<wchar_t*>(DRIVER);
        driver.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
        driver.pDataFile = data_file.data();
        driver.pConfigFile = const_cast<wchar_t*>(L"wineps.drv");
        driver_ = AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver), 0) != FALSE;
        PRINTER_INFO_2W info{};
        info.pPrinterName = const_cast<wchar_t*>(L"Velumo Test Printer");
        info.pPortName = const_cast<wchar_t*>(L"LPT1:");
        info.pDriverName = driver.pName;
        info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
        info.pDatatype = const_cast<wchar_t*>(L"RAW");
        printer_ = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
        // The print dialog starts from the default printer.
        if (printer_) SetDefaultPrinterW(info.pPrinterName);
    }
    ~TestPrinter() {
        if (printer_) {
            DeletePrinter(printer_);
            ClosePrinter(printer_);
        }
        if (driver_) DeletePrinterDriverW(nullptr, nullptr, const_cast<wchar_t*>(DRIVER));
        std::error_code ec;
        if (!ppd_.empty()) std::filesystem::remove(ppd_, ec);
    }
    TestPrinter(const TestPrinter&) = delete;
    TestPrinter& operator=(const TestPrinter&) = delete;

  private:
    static constexpr const wchar_t* DRIVER = L"Velumo Test Driver";
    std::filesystem::path ppd_;
    bool driver_ = false;
    HANDLE printer_ = nullptr;
};

TEST_F(InfoPrintTest, PictureClosedWhileThePrintDialogIsOpenPrintsNothing) {
    const TestPrinter printer;
    if (!have_printer()) GTEST_SKIP() << "Windows shows no print dialog without a printer";
    App app({});
    open(app, std::make_shared<imaging::Image>(imaging::Mode::RGB, 40, 30));
    bool main_window_usable = false;
    // The print dialog has no owner: the main window takes Close while it is open.
    Script script({dialog_test::on(L"Print", [&](HWND d) {
        main_window_usable = IsWindowEnabled(app.hwnd) != FALSE;
        app_test::command(app, IDM_CLOSE);
        click(d, IDOK);
    })});
    app_test::command(app, IDM_PRINT);
    ASSERT_TRUE(script.finished());
    EXPECT_TRUE(main_window_usable);
    EXPECT_FALSE(app.doc.img);
    EXPECT_EQ(app_test::status(app, 0), L"Nothing to print: the picture was closed");
    EXPECT_TRUE(IsWindow(app.hwnd));
}

// An A4 page at the screen's 96 dpi as a white 24-bit bitmap.
struct Page {
    static constexpr int WIDTH = 794, HEIGHT = 1123;
    uint8_t* bits = nullptr;
    winapp::ScopedBitmap bitmap;  // outlives the context it is selected into
    winapp::ScopedMemoryDC dc{nullptr};
    Page() {
        BITMAPINFO bmi{};
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), WIDTH, -HEIGHT, 1, 24, BI_RGB};
        void* p = nullptr;
        bitmap.reset(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0));
        bits = static_cast<uint8_t*>(p);
        SelectObject(dc.get(), bitmap.get());
        PatBlt(dc.get(), 0, 0, WIDTH, HEIGHT, WHITENESS);
    }
    // (r, g, b) at x, y.
    std::array<int, 3> at(int x, int y) const {
        const uint8_t* px = bits + static_cast<size_t>(y) * ((WIDTH * 3 + 3) & ~3) + x * 3;
        return {px[2], px[1], px[0]};
    }
};

TEST(PrintPage, PictureLandsInsideTheMarginsCentredVertically) {
    Page page;
    ASSERT_EQ(GetDeviceCaps(page.dc.get(), LOGPIXELSX), 96);
    ASSERT_EQ(GetDeviceCaps(page.dc.get(), LOGPIXELSY), 96);
    const imaging::Image picture =
        imaging::Image::filled(imaging::Mode::RGB, 40, 30, imaging::Pixel::of({200, 20, 60}));
    DisplayBitmap bitmap = image_to_hbitmap(picture);
    // The default page: A4, 10 mm at the sides, 15 mm at top and bottom. The area inside is
    // 38..756 x 57..1066 pixels; 40 x 30 fills its width, 538 pixels high, in its middle.
    const core::Rect placed =
        draw_print_page(page.dc.get(), bitmap.get(), {40, 30},
                        page_setup_from(POINT{21000, 29700}, RECT{1000, 1500, 1000, 1500}));
    EXPECT_EQ(placed, (core::Rect{38, 292, 718, 538}));
    const std::array<int, 3> red{200, 20, 60}, white{255, 255, 255};
    struct Probe {
        int x, y;
        std::array<int, 3> colour;
    } probes[] = {
        {38, 292, red},    {755, 829, red},   {400, 560, red},   {37, 500, white},
        {756, 500, white}, {400, 291, white}, {400, 830, white}, {400, 100, white},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(page.at(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST(PrintPage, LandscapeWithWideMarginsPutsATallPictureInTheMiddle) {
    Page page;  // the paper set-up decides, whatever the device's own size
    const imaging::Image picture =
        imaging::Image::filled(imaging::Mode::L, 10, 20, imaging::Pixel::of({0}));
    DisplayBitmap bitmap = image_to_hbitmap(picture);
    // 297 x 210 mm with 20 mm margins: 76..1047 x 76..718 at 96 dpi.
    const core::Rect placed =
        draw_print_page(page.dc.get(), bitmap.get(), {10, 20},
                        page_setup_from(POINT{29700, 21000}, RECT{2000, 2000, 2000, 2000}));
    EXPECT_EQ(placed, (core::Rect{401, 76, 321, 642}));
    EXPECT_EQ(page.at(401, 76), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(page.at(400, 300), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(page.at(721, 717), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(page.at(722, 300), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(page.at(500, 718), (std::array<int, 3>{255, 255, 255}));
}

}  // namespace
