// Menus from descriptions, shortcut texts to accelerators, and the dark menu bar painting.
#include "winapp/menu.h"

#include <cwctype>

#include "winapp/scoped.h"
#include "winapp/themes.h"

namespace winapp {

namespace {

// Turns nested row descriptions into Windows menus and, for captions with a tab-separated shortcut
// text, into ACCEL entries. handle_menu_items walks the rows depth-first and hands each shortcut
// text to parse_shortcut. parse_shortcut strips the modifiers into flags, maps the rest through
// key_code_from_name (a single character, then vkey_name_map, then the lazily built VK_ table) and
// builds the displayed text from the translation table; that displayed caption is written back
// into the rows. The drawing functions answer the menu-bar painting messages with the dark brushes
// and text colour, in coordinates relative to the window's top-left corner.
bool has_word(const std::wstring& flags, const wchar_t* word) {
    return flags.find(word) != std::wstring::npos;
}

void replace_all(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    // An empty pattern would be found at every position, so the loop would never end.
    if (from.empty()) return;
    // Searching resumes after the inserted text, so a replacement that contains the pattern is not
    // replaced again.
    for (size_t pos = text.find(from); pos != std::wstring::npos;
         pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

std::wstring upper(std::wstring s) {
    for (auto& c : s)
        c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

// The "VK_" constants by their suffix, for shortcut texts such as F5, HOME or ESCAPE.
const std::map<std::wstring, WORD>& vk_constants() {
    // Built once on first use; C++ runs a local static's initialisation a single time, even across
    // threads.
    static const std::map<std::wstring, WORD> table = [] {
        std::map<std::wstring, WORD> t = {
            {L"BACK", VK_BACK},
            {L"TAB", VK_TAB},
            {L"CLEAR", VK_CLEAR},
            {L"RETURN", VK_RETURN},
            {L"PAUSE", VK_PAUSE},
            {L"ESCAPE", VK_ESCAPE},
            {L"SPACE", VK_SPACE},
            {L"PRIOR", VK_PRIOR},
            {L"NEXT", VK_NEXT},
            {L"END", VK_END},
            {L"HOME", VK_HOME},
            {L"LEFT", VK_LEFT},
            {L"UP", VK_UP},
            {L"RIGHT", VK_RIGHT},
            {L"DOWN", VK_DOWN},
            {L"SNAPSHOT", VK_SNAPSHOT},
            {L"INSERT", VK_INSERT},
            {L"DELETE", VK_DELETE},
            {L"HELP", VK_HELP},
            {L"MULTIPLY", VK_MULTIPLY},
            {L"ADD", VK_ADD},
            {L"SEPARATOR", VK_SEPARATOR},
            {L"SUBTRACT", VK_SUBTRACT},
            {L"DECIMAL", VK_DECIMAL},
            {L"DIVIDE", VK_DIVIDE},
            {L"OEM_PLUS", VK_OEM_PLUS},
            {L"OEM_MINUS", VK_OEM_MINUS},
            {L"OEM_COMMA", VK_OEM_COMMA},
            {L"OEM_PERIOD", VK_OEM_PERIOD},
            {L"OEM_1", VK_OEM_1},
            {L"OEM_2", VK_OEM_2},
            {L"OEM_3", VK_OEM_3},
            {L"OEM_4", VK_OEM_4},
            {L"OEM_5", VK_OEM_5},
            {L"OEM_6", VK_OEM_6},
            {L"OEM_7", VK_OEM_7},
        };
        // F1 to F24 are consecutive codes: for i = 5 the name "F5" gets VK_F1 + 4, which is VK_F5.
        for (int i = 1; i <= 24; ++i)
            t[L"F" + std::to_wstring(i)] = static_cast<WORD>(VK_F1 + i - 1);
        for (int i = 0; i <= 9; ++i)
            t[L"NUMPAD" + std::to_wstring(i)] = static_cast<WORD>(VK_NUMPAD0 + i);
        return t;
    }();
    return table;
}

// Reads the modifiers and key of a shortcut text, translating what the table names.
void parse_shortcut(const std::wstring& shortcut, const MenuTranslationTable* translation,
                    BYTE& flags, std::optional<WORD>& key, std::wstring& shown) {
    struct Modifier {
        const wchar_t* prefix;
        const wchar_t* word;
        const wchar_t* table_key;
        BYTE flag;
    };
    // A modifier counts only with its plus sign, so "Ctrl" with no key after it sets no flag; the
    // word without the plus is what the translation replaces.
    static const Modifier modifiers[] = {{L"Alt+", L"Alt", L"ALT", FALT},
                                         {L"Ctrl+", L"Ctrl", L"CTRL", FCONTROL},
                                         {L"Shift+", L"Shift", L"SHIFT", FSHIFT}};
    std::wstring key_text = shortcut;
    shown = shortcut;
    flags = 0;
    for (const auto& m : modifiers) {
        // The search is over the untouched shortcut, so the modifiers may come in any order.
        if (shortcut.find(m.prefix) == std::wstring::npos) continue;
        flags |= m.flag;
        replace_all(key_text, m.prefix, L"");
        if (translation) {
            auto it = translation->find(m.table_key);
            // Every occurrence is replaced: with CTRL mapped to "Strg", "Ctrl+S" is shown as
            // "Strg+S".
            if (it != translation->end()) replace_all(shown, m.word, it->second);
        }
    }
    // For "Ctrl+Shift+F5", key_text is "F5", flags is FCONTROL | FSHIFT and key becomes VK_F5. The
    // translation is looked up upper-cased, but the key code is looked up as written, and the VK_
    // names are upper-case.
    if (key_text.size() > 1) {
        if (translation) {
            auto it = translation->find(upper(key_text));
            if (it != translation->end()) replace_all(shown, key_text, it->second);
        }
        key = key_code_from_name(key_text);
    } else if (key_text.size() == 1) {
        // A single character is its own key code, so "Ctrl+O" uses the code of 'O'. An empty
        // key_text, as in "Ctrl+", leaves key empty and no accelerator is made.
        key = static_cast<WORD>(key_text[0]);
    }
}

}  // namespace

const std::map<std::wstring, WORD>& vkey_name_map() {
    static const std::map<std::wstring, WORD> table = {
        {L"Del", VK_DELETE},   {L"Plus", VK_OEM_PLUS}, {L"Minus", VK_OEM_MINUS},
        {L"Enter", VK_RETURN}, {L"Left", VK_LEFT},     {L"Right", VK_RIGHT},
    };
    return table;
}

std::optional<WORD> key_code_from_name(const std::wstring& name) {
    // A one-character name never reaches the maps; vkey_name_map is consulted before the VK_
    // suffixes.
    if (name.size() == 1) return static_cast<WORD>(name[0]);
    auto it = vkey_name_map().find(name);
    if (it != vkey_name_map().end()) return it->second;
    auto vk = vk_constants().find(name);
    if (vk != vk_constants().end()) return vk->second;
    return std::nullopt;
}

void handle_menu_items(HMENU menu, MenuItems& rows, std::vector<ACCEL>* accelerators,
                       const MenuTranslationTable* translation) {
    for (auto& row : rows) {
        // A missing row and a "-" caption both become a separator.
        if (!row || row->caption == L"-") {
            AppendMenuW(menu, MF_SEPARATOR, 0, L"-");
            continue;
        }
        // A submenu row takes only GRAYED from its flags; CHECKED applies only to plain items.
        if (row->items) {
            HMENU sub = CreateMenu();
            UINT flags = MF_POPUP | (has_word(row->flags, L"GRAYED") ? MF_GRAYED : 0);
            AppendMenuW(menu, flags, reinterpret_cast<UINT_PTR>(sub), row->caption.c_str());
            if (row->id || row->hbitmap) {
                MENUITEMINFOW info{};
                info.cbSize = sizeof info;
                if (row->id) {
                    info.fMask |= MIIM_ID;
                    info.wID = row->id;
                }
                if (row->hbitmap) {
                    info.fMask |= MIIM_BITMAP;
                    info.hbmpItem = row->hbitmap;
                }
                // The popup item is addressed by command, using the submenu handle that was passed
                // as its identifier to AppendMenuW.
                SetMenuItemInfoW(menu, static_cast<UINT>(reinterpret_cast<UINT_PTR>(sub)), FALSE,
                                 &info);
            }
            // The same accelerator list goes down every level, so shortcuts of all depths end up
            // in one table.
            handle_menu_items(sub, *row->items, accelerators, translation);
            continue;
        }
        UINT flags = MF_STRING;
        if (has_word(row->flags, L"CHECKED")) flags |= MF_CHECKED;
        if (has_word(row->flags, L"GRAYED")) flags |= MF_GRAYED;
        // For "Open\tCtrl+O\tX": label "Open", shortcut "Ctrl+O", rest "\tX" (from the second tab
        // on, tab included).
        size_t tab = row->caption.find(L'\t');
        if (tab != std::wstring::npos) {
            std::wstring label = row->caption.substr(0, tab);
            size_t tab2 = row->caption.find(L'\t', tab + 1);
            std::wstring shortcut = row->caption.substr(
                tab + 1, tab2 == std::wstring::npos ? std::wstring::npos : tab2 - tab - 1);
            std::wstring rest =
                tab2 == std::wstring::npos ? std::wstring() : row->caption.substr(tab2);
            BYTE key_flags = 0;
            std::optional<WORD> key;
            std::wstring shown;
            parse_shortcut(shortcut, translation, key_flags, key, shown);
            // The id is cut to 16 bits for ACCEL's cmd; an unknown key adds no entry but its text
            // is still displayed.
            if (accelerators && key)
                accelerators->push_back(ACCEL{key_flags, *key, static_cast<WORD>(row->id)});
            // The rewritten caption stays in the rows, so afterwards the caller's description
            // holds the displayed text.
            row->caption = label + L"\t" + shown + rest;
        }
        AppendMenuW(menu, flags, row->id, row->caption.c_str());
        // The bitmap is attached after the append, addressing the item by its command id.
        if (row->hbitmap) {
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_BITMAP;
            info.hbmpItem = row->hbitmap;
            SetMenuItemInfoW(menu, row->id, FALSE, &info);
        }
    }
}

LRESULT draw_dark_menu_bar(HWND hwnd, const UAHMENU& menu) {
    MENUBARINFO info{};
    info.cbSize = sizeof info;
    // rcBar comes back in screen coordinates; subtracting the window's top-left corner makes it
    // window-relative for the fill on menu.hdc.
    GetMenuBarInfo(hwnd, OBJID_MENU, 0, &info);
    RECT window{};
    GetWindowRect(hwnd, &window);
    RECT bar = info.rcBar;
    OffsetRect(&bar, -window.left, -window.top);
    FillRect(menu.hdc, &bar, DARK_BG_BRUSH);
    return TRUE;
}

LRESULT draw_dark_menu_bar_item(HWND, const UAHDRAWMENUITEM& item) {
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = text;
    // One of the 256 units is kept for the terminating null; the zeroed buffer leaves empty text
    // if the call fails.
    info.cch = 255;
    // TRUE: iPosition counts positions in the menu bar, not command ids.
    GetMenuItemInfoW(item.um.hmenu, static_cast<UINT>(item.umi.iPosition), TRUE, &info);
    HDC dc = item.um.hdc;
    RECT rc = item.dis.rcItem;
    // Hot-tracked and opened items share the highlighted background.
    bool hot = (item.dis.itemState & (ODS_HOTLIGHT | ODS_SELECTED)) != 0;
    FillRect(dc, &rc, hot ? DARK_MENU_BG_BRUSH_HOT : DARK_BG_BRUSH);
    // Windows draws the other items on the same context after this one.
    ScopedSaveDC saved(dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, DARK_TEXT_COLOR);
    DrawTextW(dc, text, -1, &rc, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    return TRUE;
}

void paint_dark_menu_bar_line(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    // The client rectangle's two corners go to screen coordinates, then to window-relative ones.
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT window{};
    GetWindowRect(hwnd, &window);
    OffsetRect(&client, -window.left, -window.top);
    RECT line = client;
    // The line is the one pixel row above the client area: with the client top at 60 in window
    // coordinates, the rectangle runs from 59 to 60, covering row 59.
    line.bottom = line.top;
    line.top = line.top - 1;
    // A whole-window context is needed because that row lies outside the client area.
    ScopedWindowDC dc(hwnd);
    FillRect(dc.get(), &line, DARK_BG_BRUSH);
}

}  // namespace winapp
