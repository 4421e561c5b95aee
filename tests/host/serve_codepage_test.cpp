// The host reads the devices' bytes as the terminal's platform does: its
// Windows-1252 table gives the same character as the platform's conversion
// for every byte.
#include "cp1252.h"
#include "windows.h"

#include <gtest/gtest.h>

namespace {

using namespace host;

TEST(PageCodePage, SameCharacterAsTheTerminalForEveryByte) {
    for (int b = 0; b < 256; b++) {
        char in = static_cast<char>(b);
        WCHAR wide = 0;
        ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, &in, 1, &wide, 1), 1);
        EXPECT_EQ(Cp1252CodePoint(static_cast<unsigned char>(b)), char32_t(wide)) << "byte " << b;
    }
}

} // namespace
