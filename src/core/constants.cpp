// Constants shared across the program (definitions that need a translation unit).
#include "core/constants.h"
