// The LGPL libraries that ship as DLLs beside velumo.exe. The program links them for
// delay-loading, so it starts without them; before anything calls into one, this checks that
// each loads from the program's folder and says which is missing in a message box, instead
// of the loader error Windows would give at the first call.
#pragma once

// True when every shared library loads; otherwise shows the message box and returns false.
bool shared_libraries_present();
