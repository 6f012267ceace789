// Registration of the program's own formats; the cursor reader replaces any library reader of
// "CUR" because the registry replaces a reader registered under an existing name in place.
#include "core/formats/program_codecs.h"

#include "core/formats/cur.h"
#include "core/formats/qim.h"

namespace core {

void register_program_codecs() {
    qim::register_qim();
    cur::register_cur();
}

}  // namespace core
