// The main window's private messages, offset from WM_APP so that they meet no message of
// Windows or of a control.
#pragma once

#include <windows.h>

// The folder of the document was read again and lists other files, or the same in another
// order (FolderBrowser). Every callback registered for it is called.
inline constexpr UINT WM_APP_FOLDER_READ = WM_APP + 1;

// Thumbnails made by the filmstrip's loader are waiting to be taken (Filmstrip).
inline constexpr UINT WM_APP_THUMBNAILS_READY = WM_APP + 10;

// A job handed to the worker (App::start_job) has its result waiting for the window's thread.
inline constexpr UINT WM_APP_JOB_DONE = WM_APP + 20;
