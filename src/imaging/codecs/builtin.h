// Registration of the library's own codecs; called once by the registry on first use.
#pragma once

namespace imaging::codec {

void register_builtin_codecs();

}  // namespace imaging::codec
