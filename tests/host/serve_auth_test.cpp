// Who may see the page: the listen address, the token file, and the check
// of each request (rules in host/serve_auth.h).
#include "serve_auth.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace host;

// Port 0 is accepted and 65536 refused, which pins the port range. An IPv6 host needs its
// brackets: "::1:8080" is refused because nothing marks where the address ends, while "[::1]:8080"
// yields host "::1" with the brackets gone. Loopback takes in 127.x.x.x, localhost in either case,
// ::1 and the IPv4-mapped form. It is judged on the whole name, so localhost.example.com does not
// count.
TEST(PageAccess, ListenAddresses) {
    struct Case {
        const char* text;
        bool ok;
        // In rows with ok false, host, port and loopback are fillers that the loop does not
        // compare.
        const char* host;
        int port;
        bool loopback;
    } cases[] = {
        {"127.0.0.1:8080", true, "127.0.0.1", 8080, true},
        {"127.9.8.7:1", true, "127.9.8.7", 1, true},
        {"localhost:0", true, "localhost", 0, true},
        {"LocalHost:80", true, "LocalHost", 80, true},
        {"[::1]:8080", true, "::1", 8080, true},
        {"[::ffff:127.0.0.1]:8080", true, "::ffff:127.0.0.1", 8080, true},
        {"0.0.0.0:8080", true, "0.0.0.0", 8080, false},
        {"192.168.1.20:8080", true, "192.168.1.20", 8080, false},
        {"[::]:8080", true, "::", 8080, false},
        {"128.0.0.1:8080", true, "128.0.0.1", 8080, false},
        {"localhost.example.com:80", true, "localhost.example.com", 80, false},
        {"warehouse:8080", true, "warehouse", 8080, false},
        {"127.0.0.1", false, "", 0, false},
        {"127.0.0.1:", false, "", 0, false},
        {":8080", false, "", 0, false},
        {"127.0.0.1:65536", false, "", 0, false},
        {"127.0.0.1:-1", false, "", 0, false},
        {"127.0.0.1:80x", false, "", 0, false},
        {"::1:8080", false, "", 0, false},
        {"[::1:8080", false, "", 0, false},
    };
    for (const Case& c : cases) {
        ListenAddress address;
        std::string error;
        // A fatal check, since after an unexpected outcome the address or the error read below
        // would mean nothing; it ends the test at that row.
        ASSERT_EQ(ListenParse(c.text, &address, &error), c.ok) << c.text << ": " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
        EXPECT_EQ(address.loopback, c.loopback) << c.text;
    }
}

// The request rows below spell this token out again with small changes, so a new value here has to
// be carried into them.
const char kToken[] = "0123456789abcdef-Token";

// What a request presents: Host, Authorization, Cookie, and the query's token.
struct Presented {
    const char* host;
    const char* authorization;
    const char* cookie;
    // Kept apart from the text so that a query token that is present but empty differs from none
    // at all.
    bool hasQueryToken;
    const char* queryToken;
};

// With an empty page token the Host header decides. With a token set, Host no longer matters: "h"
// gets in with the right bearer, and a loopback Host without a token is refused. A correct query
// token gives SetCookieAndRedirect instead of Allowed, but a correct cookie wins first, even
// beside a wrong query token.
TEST(PageAccess, RequestsWithAndWithoutAToken) {
    struct Case {
        const char* name;
        const char* token; // the page's
        Presented request;
        Access access;
    } cases[] = {
        {"loopback page, loopback Host",
         "",
         {"127.0.0.1:8080", "", "", false, ""},
         Access::Allowed},
        {"loopback page, localhost", "", {"localhost:8080", "", "", false, ""}, Access::Allowed},
        {"loopback page, v6 Host", "", {"[::1]:8080", "", "", false, ""}, Access::Allowed},
        {"loopback page, Host without port", "", {"localhost", "", "", false, ""}, Access::Allowed},
        {"loopback page, foreign Host (rebinding)",
         "",
         {"evil.example:8080", "", "", false, ""},
         Access::RefusedHost},
        {"loopback page, no Host", "", {"", "", "", false, ""}, Access::RefusedHost},
        {"token page, nothing presented",
         kToken,
         {"127.0.0.1:8080", "", "", false, ""},
         Access::RefusedToken},
        {"token page, bearer",
         kToken,
         {"h", "Bearer 0123456789abcdef-Token", "", false, ""},
         Access::Allowed},
        {"token page, bearer wrong",
         kToken,
         {"h", "Bearer 0123456789abcdef-Tokem", "", false, ""},
         Access::RefusedToken},
        {"token page, bearer prefix of it",
         kToken,
         {"h", "Bearer 0123456789abcdef", "", false, ""},
         Access::RefusedToken},
        {"token page, bearer longer",
         kToken,
         {"h", "Bearer 0123456789abcdef-TokenX", "", false, ""},
         Access::RefusedToken},
        {"token page, basic scheme",
         kToken,
         {"h", "Basic 0123456789abcdef-Token", "", false, ""},
         Access::RefusedToken},
        {"token page, cookie",
         kToken,
         {"h", "", "a=1; ostrascan_token=0123456789abcdef-Token", false, ""},
         Access::Allowed},
        {"token page, cookie of another name",
         kToken,
         {"h", "", "xostrascan_token=0123456789abcdef-Token", false, ""},
         Access::RefusedToken},
        {"token page, cookie wrong",
         kToken,
         {"h", "", "ostrascan_token=nope", false, ""},
         Access::RefusedToken},
        {"token page, query",
         kToken,
         {"h", "", "", true, "0123456789abcdef-Token"},
         Access::SetCookieAndRedirect},
        {"token page, query wrong",
         kToken,
         {"h", "", "", true, "0123456789abcdef-token"},
         Access::RefusedToken},
        {"token page, query empty", kToken, {"h", "", "", true, ""}, Access::RefusedToken},
        {"token page, right cookie beats wrong query",
         kToken,
         {"h", "", "ostrascan_token=0123456789abcdef-Token", true, "x"},
         Access::Allowed},
    };
    for (const Case& c : cases) {
        RequestCredentials request;
        request.host = c.request.host;
        request.authorization = c.request.authorization;
        request.cookie = c.request.cookie;
        request.hasQueryToken = c.request.hasQueryToken;
        request.queryToken = c.request.queryToken;
        EXPECT_EQ(AccessCheck(c.token, request), c.access) << c.name;
    }
}

// Every altered copy keeps the full length, so a length check alone cannot reject it; a comparison
// that skipped a byte would fail at that index, which the message prints.
TEST(PageAccess, TokenEqualityLooksAtEveryByte) {
    EXPECT_TRUE(TokenEqual(kToken, kToken));
    std::string other = kToken;
    for (std::size_t i = 0; i < other.size(); i++) {
        // A fresh copy each time keeps the difference to one byte.
        std::string changed = other;
        // Flips the lowest bit, so '0' (0x30) becomes '1' (0x31).
        changed[i] ^= 1;
        EXPECT_FALSE(TokenEqual(kToken, changed)) << i;
    }
    EXPECT_FALSE(TokenEqual(kToken, ""));
    // Adds a real NUL byte, making 23 characters against 22. A comparison that stopped at the
    // first NUL, as strcmp does, would call the two equal.
    EXPECT_FALSE(TokenEqual(kToken, std::string(kToken) + '\0'));
}

// GoogleTest builds a new fixture for each test, so each one works in its own fresh directory and
// starts without a token file.
class TokenFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must be a writable array, because mkdtemp replaces the X characters in place with the
        // name it chose.
        char pattern[] = "/tmp/serve-token-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The file goes first, as rmdir removes only an empty directory. Where a test wrote no
        // file, unlink simply fails and its result is ignored.
        unlink(Path().c_str());
        rmdir(dir_.c_str());
    }
    std::string Path() const { return dir_ + "/token"; }
    void Write(const std::string& text, mode_t mode) {
        // An earlier row may have left the file at mode 0400, which an ordinary user could not
        // reopen for writing.
        unlink(Path().c_str());
        int fd = open(Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
        close(fd);
        // Set by chmod because the umask can strip bits from the mode given to open; a 0640 row
        // could otherwise end up as 0600 and test nothing.
        ASSERT_EQ(chmod(Path().c_str(), mode), 0);
    }
    std::string dir_;
};

// The length rows put 16 characters in, 15 and 257 out. One closing LF or CR LF is dropped before
// the check, but a second line is refused. Read permission for group or others refuses even a
// well-formed token.
TEST_F(TokenFile, OnePrivateLineOfTokenCharacters) {
    struct Case {
        const char* name;
        std::string text;
        mode_t mode;
        bool ok;
        std::string token;
    } cases[] = {
        {"plain", "0123456789abcdef", 0600, true, "0123456789abcdef"},
        {"line end dropped", "0123456789abcdef\n", 0600, true, "0123456789abcdef"},
        {"CR LF dropped", "0123456789abcdef\r\n", 0400, true, "0123456789abcdef"},
        {"all allowed characters", "AZaz09._~-AZaz09", 0600, true, "AZaz09._~-AZaz09"},
        {"too short", "0123456789abcde", 0600, false, ""},
        {"empty", "", 0600, false, ""},
        {"blank inside", "01234567 89abcdef", 0600, false, ""},
        {"two lines", "0123456789abcdef\n0123456789abcdef\n", 0600, false, ""},
        {"semicolon (would split a cookie)", "0123456789abcdef;", 0600, false, ""},
        {"too long", std::string(257, 'a'), 0600, false, ""},
        {"readable by others", "0123456789abcdef", 0644, false, ""},
        {"readable by the group", "0123456789abcdef", 0640, false, ""},
    };
    for (const Case& c : cases) {
        Write(c.text, c.mode);
        std::string token, error;
        EXPECT_EQ(TokenLoad(Path(), &token, &error), c.ok) << c.name << ": " << error;
        if (c.ok) {
            EXPECT_EQ(token, c.token) << c.name;
        } else {
            // A refusal has to name the file, so that the reader knows which one to mend.
            EXPECT_NE(error.find(Path()), std::string::npos) << c.name << ": " << error;
            // Searching for an empty string succeeds at position 0, so the "empty" row would fail
            // the check below whatever the message said.
            if (!c.text.empty()) {
                EXPECT_EQ(error.find(c.text.substr(0, 10)), std::string::npos)
                    << c.name << ": the message shows the file's content: " << error;
            }
        }
    }
}

// Write is not called here, so Path() names a missing file in an existing folder. Passing dir_
// itself reaches the other refusal, for something that exists but is a folder.
TEST_F(TokenFile, MissingFileOrFolderIsRefused) {
    std::string token, error;
    EXPECT_FALSE(TokenLoad(Path(), &token, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_FALSE(TokenLoad(dir_, &token, &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST(PageAccess, CookieCarriesTheTokenOutOfScripts) {
    // The cookie name must match the one AccessCheck looks for in the request rows above. HttpOnly
    // hides the value from page scripts, SameSite=Strict keeps browsers from sending it on
    // cross-site requests, and without an expiry it lasts for the browser session.
    EXPECT_EQ(TokenCookieHeader("abc"), "ostrascan_token=abc; Path=/; HttpOnly; SameSite=Strict");
}

} // namespace
