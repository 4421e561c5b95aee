// Access to the supervisor's page (see serve_auth.h for the rules).
#include "serve_auth.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// A token is pasted as it stands into a Set-Cookie line and may arrive in a header or a URL query;
// none of these characters needs quoting or percent-escaping in any of them.
bool TokenCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '~' || c == '-';
}

// Splits "HOST:PORT", "[V6]:PORT", or a host alone (an empty port).
bool SplitHostPort(std::string_view text, std::string_view* host, std::string_view* port) {
    // The brackets are dropped, so "[::1]:8080" gives "::1" and "8080"; inet_pton takes an IPv6
    // address only without them.
    if (!text.empty() && text[0] == '[') {
        std::size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        *host = text.substr(1, close - 1);
        std::string_view rest = text.substr(close + 1);
        // An empty port is a success here: a Host header may leave it out, while ListenParse
        // refuses it itself.
        if (rest.empty()) {
            *port = {};
            return true;
        }
        if (rest[0] != ':') return false;
        *port = rest.substr(1);
        return true;
    }
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        *host = text;
        *port = {};
        return true;
    }
    // `colon` is the last one, so an earlier one means several: "::1" stops here instead of being
    // split into ":" and "1".
    if (text.find(':') != colon) return false; // a bare IPv6 address needs brackets
    *host = text.substr(0, colon);
    *port = text.substr(colon + 1);
    return true;
}

// Only `a` is folded, and only in ASCII, so `b` must already be lower case.
bool LowerEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); i++) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// The value of one cookie in a Cookie header ("a=1; b=2"), or false.
bool CookieValue(std::string_view header, std::string_view name, std::string_view* value) {
    // Each round cuts one pair off the front; the first pair of that name wins, and *value is a
    // view into the header, valid only as long as that text is.
    while (!header.empty()) {
        std::size_t end = header.find(';');
        std::string_view pair = header.substr(0, end);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
            *value = pair.substr(eq + 1);
            return true;
        }
        if (end == std::string_view::npos) break;
        header.remove_prefix(end + 1);
    }
    return false;
}

} // namespace

bool HostIsLoopback(std::string_view host) {
    if (LowerEquals(host, "localhost")) return true;
    // inet_pton needs a terminated string, which a view does not promise.
    std::string text(host);
    in_addr v4;
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6;
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

bool ListenParse(std::string_view text, ListenAddress* out, std::string* error) {
    std::string_view host, port;
    if (!SplitHostPort(text, &host, &port) || host.empty() || port.empty()) {
        *error = "--listen wants HOST:PORT (e.g. 127.0.0.1:8080 or [::1]:8080), not '" +
                 std::string(text) + "'";
        return false;
    }
    int number = -1;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    // from_chars reports overflow in `ec` and stops at the first character that is no digit, so
    // "80x" is caught by `end`; it does accept a minus sign, hence the lower bound.
    if (ec != std::errc() || end != port.data() + port.size() || number < 0 || number > 65535) {
        *error = "--listen: '" + std::string(port) + "' is not a port number (0..65535)";
        return false;
    }
    out->host = std::string(host);
    out->port = number;
    out->loopback = HostIsLoopback(host);
    return true;
}

bool TokenLoad(const std::string& path, std::string* token, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open the token file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    // The checks ask the open descriptor, not the path, so they hold for the very file that is
    // read below.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = "the token file " + path + " is not a regular file";
        return false;
    }
    if (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) {
        close(fd);
        *error = "the token file " + path +
                 " can be read or written by others; make it private (chmod 600 " + path + ")";
        return false;
    }
    // Larger than 256 characters and a line end, so a file that is too long still shows as such
    // instead of being cut to a valid length.
    char buffer[300];
    ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    if (n < 0) {
        *error = "cannot read the token file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string_view text(buffer, std::size_t(n));
    // LF goes before CR so that "\r\n" is dropped whole; a line end further in stays and fails
    // TokenCharacter.
    if (text.size() >= 1 && text.back() == '\n') text.remove_suffix(1);
    if (text.size() >= 1 && text.back() == '\r') text.remove_suffix(1);
    bool wellFormed = text.size() >= 16 && text.size() <= 256;
    for (char c : text) wellFormed = wellFormed && TokenCharacter(c);
    if (!wellFormed) {
        *error = "the token file " + path +
                 " must hold one line of 16 to 256 characters among A-Z a-z 0-9 . _ ~ - "
                 "(e.g. made by: head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \\n')";
        return false;
    }
    *token = std::string(text);
    return true;
}

bool TokenEqual(std::string_view expected, std::string_view presented) {
    // Every byte of the expected token is looked at, whatever the presented
    // one holds; the lengths take part in the same difference.
    unsigned difference = expected.size() != presented.size();
    // A longer token that begins with the expected one leaves every XOR zero; only the length bit
    // set above refuses it.
    for (std::size_t i = 0; i < expected.size(); i++) {
        unsigned char given = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0;
        difference |= static_cast<unsigned char>(expected[i]) ^ given;
    }
    return difference == 0;
}

// With a token the Host is not looked at, and a wrong header does not end the check: the cookie
// and then the query are still tried. The query comes last, so a browser that already has the
// cookie is not redirected again.
Access AccessCheck(std::string_view token, const RequestCredentials& request) {
    // This must come first: TokenEqual finds two empty texts equal. TokenLoad's minimum of 16
    // characters keeps a loaded token from being empty.
    if (token.empty()) {
        std::string_view host, port;
        // "localhost" and "localhost:8080" both pass; a missing Host splits into an empty name,
        // which is not loopback.
        bool loopback = SplitHostPort(request.host, &host, &port) && HostIsLoopback(host);
        return loopback ? Access::Allowed : Access::RefusedHost;
    }
    std::string_view presented;
    const std::string_view bearer = "Bearer ";
    if (request.authorization.substr(0, bearer.size()) == bearer &&
        TokenEqual(token, request.authorization.substr(bearer.size())))
        return Access::Allowed;
    if (CookieValue(request.cookie, kTokenCookie, &presented) && TokenEqual(token, presented))
        return Access::Allowed;
    if (request.hasQueryToken && TokenEqual(token, request.queryToken))
        return Access::SetCookieAndRedirect;
    return Access::RefusedToken;
}

// Without Max-Age or Expires the cookie lasts for the browser session; HttpOnly keeps it from
// scripts, and SameSite=Strict from requests that other sites start.
std::string TokenCookieHeader(std::string_view token) {
    return std::string(kTokenCookie) + "=" + std::string(token) +
           "; Path=/; HttpOnly; SameSite=Strict";
}

} // namespace host
