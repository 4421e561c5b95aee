// Module paths: the executable's real path with backslashes, module lookup by
// name, and the conversion of incoming paths.
#include "tempdir.h"
#include "windows.h"

#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::u16string Platform(const std::string& host) {
    WCHAR path[PATH_MAX];
    EXPECT_GE(OstraHostToPlatformPath(host.c_str(), path, PATH_MAX), 0);
    return path;
}

std::string RealExecutable() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

TEST(Paths, ModuleFileNameIsTheExecutableWithBackslashes) {
    WCHAR path[PATH_MAX];
    DWORD length = GetModuleFileNameW(nullptr, path, PATH_MAX);
    std::u16string expected = Platform(RealExecutable());
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::u16string(path, length), expected);
    EXPECT_EQ(path[0], u'\\');
    EXPECT_EQ(std::u16string(path).find(u'/'), std::u16string::npos);
    EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), path, PATH_MAX), length);
}

TEST(Paths, ModuleFileNameTooSmallIsCutAndTerminated) {
    WCHAR path[8];
    EXPECT_EQ(GetModuleFileNameW(nullptr, path, 8), 8u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(path[7], 0);
}

TEST(Paths, ModuleHandleByName) {
    std::string exe = RealExecutable();
    std::string base = exe.substr(exe.find_last_of('/') + 1);
    std::u16string name(base.begin(), base.end());
    EXPECT_EQ(GetModuleHandleW(name.c_str()), GetModuleHandleW(nullptr));
    for (char16_t& c : name) c = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    EXPECT_EQ(GetModuleHandleW((name + u".EXE").c_str()), GetModuleHandleW(nullptr));
    EXPECT_EQ(GetModuleHandleW(u"NoSuchModule"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    WCHAR path[16];
    HMODULE unknown = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7777));
    EXPECT_EQ(GetModuleFileNameW(unknown, path, 16), 0u);
}

// Each host path gives exactly this platform path, and it gives the host
// path back byte for byte: well-formed UTF-8 as its characters, every other
// byte (and '\', which is no separator on the host) as U+DC00 + byte.
TEST(Paths, ConversionBothWaysIsLossless) {
    struct Case {
        const char* host;
        const char16_t* platform;
    } cases[] = {
        {"/tmp/a/b.txt", u"\\tmp\\a\\b.txt"},
        {"rel/x", u"rel\\x"},
        {"/caf\xc3\xa9", u"\\caf\u00e9"},
        {"/caf\xe9/bin.txt", u"\\caf\xdce9\\bin.txt"},      // Latin-1 byte
        {"/\xff\xfe", u"\\\xdcff\xdcfe"},                   // never in UTF-8
        {"/a\\b", u"\\a\xdc5c\x62"},                        // host backslash
        {"/\xe2\x82", u"\\\xdce2\xdc82"},                   // cut sequence
        {"/\xe2\x82/x", u"\\\xdce2\xdc82\\x"},              // cut before '/'
        {"/\xc0\xaf", u"\\\xdcc0\xdcaf"},                   // overlong '/'
        {"/\xed\xb2\x80", u"\\\xdced\xdcb2\xdc80"},         // encoded surrogate
        {"/\xf0\x9f\x93\xa6", u"\\\xd83d\xdce6"},           // U+1F4E6, a pair
        {"/\xf0\x9f\x93\xa6\x80", u"\\\xd83d\xdce6\xdc80"}, // pair, then a byte
        {"/\xc3\xa9\xa9", u"\\\u00e9\xdca9"},               // stray continuation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        WCHAR wide[64];
        EXPECT_GE(OstraHostToPlatformPath(c.host, wide, 64), 0);
        EXPECT_EQ(std::u16string(wide), std::u16string(c.platform));
        char host[64];
        EXPECT_GE(OstraPlatformToHostPath(wide, host, 64), 0);
        EXPECT_STREQ(host, c.host);
    }
    WCHAR empty[4] = {u'x'};
    EXPECT_EQ(OstraHostToPlatformPath("", empty, 4), 0);
    EXPECT_EQ(empty[0], 0);
    WCHAR small[4];
    EXPECT_EQ(OstraHostToPlatformPath("/tmp/longer", small, 4), -1);
}

// Every two-byte host name turns back exactly, whatever its bytes.
TEST(Paths, EveryBytePairTurnsBack) {
    int wrong = 0;
    for (int a = 1; a < 256; a++) {
        for (int b = 1; b < 256; b++) {
            const char host[] = {'/', char(a), char(b), 0};
            WCHAR wide[8];
            char back[16];
            if (OstraHostToPlatformPath(host, wide, 8) < 0 ||
                OstraPlatformToHostPath(wide, back, 16) < 0 || strcmp(back, host) != 0) {
                wrong++;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A lone surrogate that stands for no host byte, or an empty path, gives no
// host path: it is refused rather than turned into another name.
TEST(Paths, PlatformPathsWithoutAHostFormAreRefused) {
    const char16_t* refused[] = {u"",         u"\\a\xd800", u"\\a\xd800x", u"\\\xdc41",
                                 u"\\\xdc7f", u"\\\xdd00",  u"\\\xdfff"};
    for (const char16_t* path : refused) {
        char host[32];
        EXPECT_EQ(OstraPlatformToHostPath(path, host, 32), -1);
    }
}

} // namespace
