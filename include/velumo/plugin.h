/* The interface between Velumo and its plug-ins.
 *
 * A plug-in is a DLL in its own folder under "plugins" beside velumo.exe; the folder's name is
 * the plug-in's name. The DLL exports one C function, `Plugin`, which Velumo calls once at
 * start, before the window is shown and before any document is open. `Plugin` returns a
 * description of the plug-in: the interface version it was built against and its start
 * function. Velumo refuses a plug-in that needs a newer interface than its own; otherwise it
 * calls `start` with a table of host functions that stays valid for the whole run.
 *
 * Only C types cross the boundary: integers, pointers to plain structures and UTF-16 text
 * (wchar_t on Windows). Memory is never handed over: a caller passes its own buffers, and text
 * given to the host is copied before the call returns. Everything happens on the program's
 * one user-interface thread.
 *
 * Versions only grow, and a newer table only appends functions at its end, so a plug-in built
 * for an older version keeps working with a newer Velumo.
 */
#ifndef VELUMO_PLUGIN_H
#define VELUMO_PLUGIN_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VELUMO_PLUGIN_API_VERSION 1

#ifdef _WIN32
#define VELUMO_PLUGIN_EXPORT __declspec(dllexport)
#else
#define VELUMO_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

/* Positions of the main menu's popups, for add_menu_item. */
enum {
    VELUMO_MENU_FILE = 0,
    VELUMO_MENU_EDIT = 1,
    VELUMO_MENU_IMAGE = 2,
    VELUMO_MENU_FILTER = 3,
    VELUMO_MENU_VIEW = 4,
    VELUMO_MENU_HELP = 5
};

/* Results of the host functions and of a plug-in's start function. */
enum { VELUMO_OK = 0, VELUMO_FAILED = 1 };

/* Pixel layouts for document_pixels and replace_document: 8 bits per channel, rows top-down
 * without padding. */
enum { VELUMO_PIXELS_RGB = 3, VELUMO_PIXELS_RGBA = 4 };

/* What the host says about the document. */
typedef struct VelumoDocumentInfo {
    int has_document; /* 0: nothing is open, the other fields are zero */
    int width;
    int height;
    char mode[8];    /* the pixel mode: "1", "L", "P", "LA", "PA", "RGB", "RGBA" or "CMYK" */
    char format[16]; /* the format the file was read as ("JPEG", "PNG", ...); empty when the
                        picture was made in memory */
    int is_dirty;    /* unsaved changes */
} VelumoDocumentInfo;

/* Opaque: the host's record of one plug-in. */
typedef struct VelumoContext VelumoContext;

typedef void (*VelumoCommandHandler)(void* user, int command);
typedef void (*VelumoEventHandler)(void* user);
/* A message of the main window. Return nonzero to answer it with *result (the window's own
 * handlers then do not see it); return 0 to let it go on. */
typedef int (*VelumoMessageHandler)(void* user, void* hwnd, unsigned int message, uintptr_t wparam,
                                    intptr_t lparam, intptr_t* result);

typedef struct VelumoHost {
    uint32_t version;       /* VELUMO_PLUGIN_API_VERSION of the host */
    uint32_t size;          /* sizeof(VelumoHost) of the host */
    VelumoContext* context; /* the first argument of every function below */
    void* main_window;      /* HWND of the main window */
    void* main_menu;        /* HMENU of the main menu bar */

    /* ---- version 1 ---- */

    /* A new command identifier above every one in use (the program's own lie below 1000). */
    int (*new_command)(VelumoContext* context);
    /* Appends an item for `command` with `caption` (an & marks the mnemonic) to the popup at
     * `menu` (VELUMO_MENU_...); command 0 appends a separator. */
    int (*add_menu_item)(VelumoContext* context, int menu, int command, const wchar_t* caption);
    /* Greys (0) or enables (nonzero) the menu item of `command`. */
    void (*enable_command)(VelumoContext* context, int command, int enabled);
    /* `handler` runs when `command` arrives from a menu, an accelerator or the toolbar. */
    int (*set_command_handler)(VelumoContext* context, int command, VelumoCommandHandler handler,
                               void* user);
    /* `handler` runs after a file or an image from memory became the document, and after the
     * document was closed. */
    int (*on_image_changed)(VelumoContext* context, VelumoEventHandler handler, void* user);
    /* `handler` sees `message` of the main window before the window's own handlers. */
    int (*on_message)(VelumoContext* context, unsigned int message, VelumoMessageHandler handler,
                      void* user);

    void (*document_info)(VelumoContext* context, VelumoDocumentInfo* info);
    /* The document's file name, NUL-terminated, in `buffer` of `capacity` characters. Returns
     * the characters the name needs with its NUL (nothing is written when that is more than
     * `capacity`), or 0 when the document has no file. */
    size_t (*document_file_name)(VelumoContext* context, wchar_t* buffer, size_t capacity);
    /* The document's pixels converted to `layout` (VELUMO_PIXELS_...), width * layout bytes
     * per row, into `buffer` of `size` bytes. VELUMO_FAILED without a document or when
     * `size` is too small. */
    int (*document_pixels)(VelumoContext* context, int layout, uint8_t* buffer, size_t size);
    /* Pixels of `layout` become the document as one edit that Undo takes back. */
    int (*replace_document)(VelumoContext* context, int width, int height, int layout,
                            const uint8_t* pixels, size_t size);
    /* Opens `path` as the document without asking about unsaved changes (the plug-in asked
     * already, or changed the file itself). Failures show in the status bar. */
    int (*reload_file)(VelumoContext* context, const wchar_t* path);
    /* A message box owned by the main window; `type` takes the MB_ flags of Windows. Returns
     * the button chosen (IDOK, IDYES, ...). */
    int (*message_box)(VelumoContext* context, const wchar_t* text, const wchar_t* caption,
                       unsigned int type);
} VelumoHost;

/* What `Plugin` returns. */
typedef struct VelumoPlugin {
    uint32_t api_version; /* VELUMO_PLUGIN_API_VERSION the plug-in was built against */
    /* Adds the plug-in's menu items and handlers. Returns VELUMO_OK, or VELUMO_FAILED with a
     * text in `error` (of `error_capacity` characters) that Velumo shows; a failed plug-in is
     * disabled. */
    int (*start)(const VelumoHost* host, wchar_t* error, size_t error_capacity);
} VelumoPlugin;

typedef const VelumoPlugin* (*VelumoPluginFactory)(void);

/* Each plug-in defines:
 *   VELUMO_PLUGIN_EXPORT const VelumoPlugin* Plugin(void);
 */

#ifdef __cplusplus
}
#endif

#endif /* VELUMO_PLUGIN_H */
