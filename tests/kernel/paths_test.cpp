// Module paths: the executable's real path with backslashes, module lookup by
// name, and the conversion of incoming paths.
#include "tempdir.h"
#include "windows.h"

#include <climits>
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

TEST(Paths, ConversionBothWays) {
    struct Case {
        const char* host;
        const char16_t* platform;
    } cases[] = {
        {"/tmp/a/b.txt", u"\\tmp\\a\\b.txt"},
        {"rel/x", u"rel\\x"},
        {"/caf\xc3\xa9", u"\\caf\u00e9"},
        {"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        WCHAR wide[64];
        EXPECT_GE(OstraHostToPlatformPath(c.host, wide, 64), 0);
        EXPECT_EQ(std::u16string(wide), std::u16string(c.platform));
        if (c.host[0]) {
            char host[64];
            EXPECT_GE(OstraPlatformToHostPath(c.platform, host, 64), 0);
            EXPECT_STREQ(host, c.host);
        }
    }
    WCHAR small[4];
    EXPECT_EQ(OstraHostToPlatformPath("/tmp/longer", small, 4), -1);
}

} // namespace
