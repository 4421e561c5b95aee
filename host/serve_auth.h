// Who may see the supervisor's page: the listen address, the token file and
// the check each request passes before anything is read for it.
//
// Rules (tests/host/serve_auth_test.cpp holds them as a table):
//  1. Without --token the page listens only on a loopback address
//     (127.0.0.0/8, ::1, localhost); any other address is refused at start.
//  2. Without a token, a request's Host must name a loopback address too, so
//     that a web site cannot reach the page through a browser on the same
//     machine by pointing its own name at 127.0.0.1.
//  3. With a token, every request must present it, on any address: as the
//     header `Authorization: Bearer TOKEN`, as the cookie `ostrascan_token`,
//     or once as the query parameter `token`, which is answered with a
//     redirect to the page, "/" with the rest of the query, that sets the cookie (so the
//     token does not stay in the address bar, the history or a referrer).
//  4. The token is compared in time that does not depend on where it
//     differs, and it is never written to a log or a page.
//  5. A token file holds one line of 16..256 characters of [A-Za-z0-9._~-]
//     (a final line end is dropped) and may not be readable or writable by
//     group or others.
#pragma once

#include <string>
#include <string_view>

namespace host {

struct ListenAddress {
    std::string host; // as given; "localhost" stays "localhost"
    int port = 0;     // 0: any free port
    bool loopback = false;
};

// Parses HOST:PORT ("127.0.0.1:8080", "[::1]:8080", "0.0.0.0:8080",
// "localhost:0"). false, with *error said, when it is not one.
bool ListenParse(std::string_view text, ListenAddress* out, std::string* error);

// Whether a host (an address or name, without port) is loopback; only
// literal addresses and the name "localhost" count.
bool HostIsLoopback(std::string_view host);

// Reads a token file by rule 5; false, with *error said, when it breaks it.
bool TokenLoad(const std::string& path, std::string* token, std::string* error);

// Equality of the expected token and a presented one, in time that depends
// only on the expected token's length.
bool TokenEqual(std::string_view expected, std::string_view presented);

// What a request presents, as received.
struct RequestCredentials {
    std::string_view host;          // the Host header
    std::string_view authorization; // the Authorization header
    std::string_view cookie;        // the Cookie header
    bool hasQueryToken = false;
    std::string_view queryToken; // the `token` query parameter
};

enum class Access {
    Allowed,
    SetCookieAndRedirect, // the query's token is right: rule 3
    RefusedHost,          // rule 2
    RefusedToken,         // rule 3
};

// The access a request gets; `token` is empty when the page runs without one.
Access AccessCheck(std::string_view token, const RequestCredentials& request);

// The cookie's name and the Set-Cookie value that carries the token.
inline constexpr std::string_view kTokenCookie = "ostrascan_token";
std::string TokenCookieHeader(std::string_view token);

} // namespace host
