// The program's own formats in the codec registry: QIM (read and written) and the cursor
// reader for CUR. Called once at start, before anything is opened or saved.
#pragma once

namespace core {

void register_program_codecs();

}  // namespace core
