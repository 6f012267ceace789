// Entry of the window tests when they are linked as a Unicode program (-municode), where the
// runtime calls wmain rather than GoogleTest's main.
#include <gtest/gtest.h>

int wmain(int argc, wchar_t** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
