// Libraries load from the program's own directory only (this test's folder,
// bin/, where the stand-in libraries are built), with the platform's error
// codes, and expose only their own entry points.
#include "windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

TEST(LibraryTest, LoadsByFileNameFromTheProgramDirectory) {
    HMODULE library = LoadLibraryW(u"SCANAPIAX.dll");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(GetProcAddressW(library, u"API_Register"), nullptr);
    EXPECT_EQ(LoadLibraryW(u"SCANAPIAX.dll"), library); // counted, same handle
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_NE(GetProcAddressW(library, u"API_Register"), nullptr); // one reference left
    EXPECT_TRUE(FreeLibrary(library));
    SetLastError(0);
    EXPECT_EQ(GetProcAddressW(library, u"API_Register"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(LibraryTest, NameWithAPathIsRefused) {
    for (const WCHAR* name : {u"../bin/SCANAPIAX.dll", u"variants/second/DECODER.DLL",
                              u"variants\\second\\DECODER.DLL", u"..", u"", u"/lib/x.so"}) {
        SCOPED_TRACE(std::u16string(name).size());
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
}

TEST(LibraryTest, CurrentDirectoryIsNotSearched) {
    char pattern[] = "/tmp/ostra-library-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // A library that lies only in the current directory is not found.
    WCHAR self[4096];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, 4096), 0u);
    std::string exe;
    for (const WCHAR* c = self; *c; c++) exe.push_back(*c == u'\\' ? '/' : static_cast<char>(*c));
    std::string bin = exe.substr(0, exe.find_last_of('/'));
    ASSERT_EQ(std::system(("cp " + bin + "/SCANAPIAX.dll " + pattern + "/OTHER.DLL").c_str()), 0);
    ASSERT_EQ(chdir(pattern), 0);
    EXPECT_EQ(LoadLibraryW(u"OTHER.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    ASSERT_EQ(chdir(here), 0);
    std::system((std::string("rm -rf ") + pattern).c_str());
}

TEST(LibraryTest, OnlyTheLibrarysOwnEntryPointsAreFound) {
    HMODULE library = LoadLibraryW(u"SYSAPIAX.DLL");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(GetProcAddressW(library, u"VibratorOn"), nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddressW(library, u"API_GoodRead"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddressW(library, u"malloc"), nullptr); // a dependency's, not its own
    EXPECT_EQ(GetProcAddressW(library, MAKEINTRESOURCEW(1)), nullptr);
    EXPECT_TRUE(FreeLibrary(library));
}

TEST(LibraryTest, MissingLibraryAndUnknownHandle) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"DECODER.DLL"), nullptr); // only in variants/second
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(0x4242)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

} // namespace
