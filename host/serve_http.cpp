// The page's HTTP server over cpp-httplib (see serve_http.h).
//
// Order of a request: method (GET/HEAD, else 405), then access (serve_auth:
// 403 for a foreign Host, 401 for a missing or wrong token, 303 with the
// cookie for a right token in the query), then the route ("/" only, else
// 404). A refusal is logged with the method, the path (never the query,
// which may hold a token) and the peer's address.
#include "serve_http.h"

#include "html.h"

#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <random>
#include <thread>

namespace host {

namespace {

std::string NewNonce() {
    std::random_device random;
    std::string nonce;
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 4; i++) {
        unsigned word = random();
        for (int k = 0; k < 8; k++, word >>= 4) nonce += kHex[word & 15];
    }
    return nonce;
}

void SecurityHeaders(httplib::Response& res, const std::string& nonce) {
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'nonce-" + nonce + "'; style-src 'nonce-" +
                       nonce +
                       "'; img-src 'self'; form-action 'self'; base-uri 'none'; "
                       "frame-ancestors 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Frame-Options", "DENY");
}

void Plain(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    SecurityHeaders(res, NewNonce());
    res.set_content(text + "\n", "text/plain; charset=utf-8");
}

void LogRefusal(const httplib::Request& req, const char* why) {
    std::fprintf(stderr, "serve: refused %s %s from %s: %s\n", req.method.c_str(), req.path.c_str(),
                 req.remote_addr.c_str(), why);
}

// The page's address with the request's query, the token left out. Always
// "/" (the one page): never a path from the request, which could name
// another site ("//elsewhere").
std::string WithoutToken(const httplib::Request& req) {
    std::string query;
    for (const auto& [key, value] : req.params) {
        if (key == "token") continue;
        query += query.empty() ? "?" : "&";
        query += PercentEncode(key) + "=" + PercentEncode(value);
    }
    return "/" + query;
}

httplib::Server::HandlerResponse Gate(const ServeConfig& config, const httplib::Request& req,
                                      httplib::Response& res) {
    using Handled = httplib::Server::HandlerResponse;
    if (req.method != "GET" && req.method != "HEAD") {
        res.set_header("Allow", "GET, HEAD");
        Plain(res, 405, "The page is read-only: only GET is served.");
        LogRefusal(req, "not GET");
        return Handled::Handled;
    }
    // The credentials only view these texts, which outlive the check.
    std::string host = req.get_header_value("Host");
    std::string authorization = req.get_header_value("Authorization");
    std::string cookie = req.get_header_value("Cookie");
    std::string queryToken = req.get_param_value("token");
    RequestCredentials credentials{host, authorization, cookie, req.has_param("token"), queryToken};
    switch (AccessCheck(config.token, credentials)) {
    case Access::Allowed:
        return Handled::Unhandled;
    case Access::SetCookieAndRedirect:
        res.status = 303;
        SecurityHeaders(res, NewNonce());
        res.set_header("Set-Cookie", TokenCookieHeader(config.token));
        res.set_header("Location", WithoutToken(req));
        return Handled::Handled;
    case Access::RefusedHost:
        Plain(res, 403,
              "This page answers only to a loopback address (127.0.0.1, [::1], localhost).");
        LogRefusal(req, "Host is not a loopback address");
        return Handled::Handled;
    case Access::RefusedToken:
        res.set_header("WWW-Authenticate", "Bearer");
        Plain(res, 401,
              "This page needs its token: open it as /?token=TOKEN once, or send "
              "Authorization: Bearer TOKEN.");
        LogRefusal(req, "no valid token");
        return Handled::Handled;
    }
    return Handled::Handled;
}

// Blocks SIGINT and SIGTERM in every thread but the one that waits for them
// and stops the server.
class StopOnSignal {
  public:
    explicit StopOnSignal(httplib::Server& server) {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        sigaddset(&signals_, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        waiter_ = std::thread([this, &server] {
            int signal = 0;
            sigwait(&signals_, &signal);
            server.stop();
        });
    }
    ~StopOnSignal() {
        pthread_kill(waiter_.native_handle(), SIGUSR1); // wakes it when no signal came
        waiter_.join();
        pthread_sigmask(SIG_UNBLOCK, &signals_, nullptr);
    }

  private:
    sigset_t signals_;
    std::thread waiter_;
};

} // namespace

int ServeHttp(const ServeConfig& config, PageBuilder build) {
    if (!config.listen.loopback && config.token.empty()) {
        std::cerr << "serve: " << config.listen.host
                  << " is not a loopback address; a page on it needs --token FILE\n";
        return 2;
    }
    httplib::Server server;
    server.set_payload_max_length(8 * 1024);
    server.new_task_queue = [] { return new httplib::ThreadPool(2); };
    server.set_pre_routing_handler([&config](const httplib::Request& req, httplib::Response& res) {
        return Gate(config, req, res);
    });
    std::mutex oneAtATime;
    server.Get("/", [&](const httplib::Request& req, httplib::Response& res) {
        PageRequest page;
        page.nonce = NewNonce();
        page.searched = req.has_param("pack");
        if (page.searched) page.pack = req.get_param_value("pack");
        std::string html;
        {
            std::lock_guard<std::mutex> lock(oneAtATime);
            html = build(page);
        }
        SecurityHeaders(res, page.nonce);
        res.set_content(html, "text/html; charset=utf-8");
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.status == 404) Plain(res, 404, "Not here: the page is at /.");
    });

    StopOnSignal stopper(server);
    int port = config.listen.port;
    if (port == 0) {
        port = server.bind_to_any_port(config.listen.host);
    } else if (!server.bind_to_port(config.listen.host, port)) {
        port = -1;
    }
    if (port <= 0) {
        std::cerr << "serve: cannot listen on " << config.listen.host << ":" << config.listen.port
                  << "\n";
        return 2;
    }
    bool v6 = config.listen.host.find(':') != std::string::npos;
    std::cout << "serving on http://" << (v6 ? "[" : "") << config.listen.host << (v6 ? "]" : "")
              << ":" << port << "/" << std::endl;
    server.listen_after_bind();
    return 0;
}

} // namespace host
