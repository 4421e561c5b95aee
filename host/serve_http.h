// The supervisor page's HTTP server: one address, GET (and HEAD) only, the
// access rules of serve_auth.h checked before anything else, and the
// headers that keep the page to itself (a content security policy that lets
// only the page's own script and style run, no caching, no referrer, no
// framing).
#pragma once

#include "serve_auth.h"

#include <functional>
#include <string>

namespace host {

struct ServeConfig {
    ListenAddress listen;
    std::string token; // empty: no token (loopback only)
};

// What a request for the page asks.
struct PageRequest {
    bool searched = false; // the query has a `pack` parameter
    std::string pack;      // its value as the browser sent it (UTF-8)
    std::string nonce;     // the CSP nonce the page's script and style must carry
};

// Builds the page's HTML; called for one request at a time.
using PageBuilder = std::function<std::string(const PageRequest&)>;

// Refuses to start (a message on stderr, result 2) when the address is not
// loopback and there is no token, or when the address cannot be bound.
// Otherwise prints "serving on http://HOST:PORT/" on stdout (the port a
// free one when the address asks for 0) and serves until SIGINT or SIGTERM;
// result 0.
int ServeHttp(const ServeConfig& config, PageBuilder build);

} // namespace host
