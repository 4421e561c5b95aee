// The one place that writes the page's HTML.
//
// Markup (tags, attribute names, the page's style and script) can only come
// from string literals in the host's own source: Markup's constructor is
// consteval, so a text read at run time cannot be passed as markup by
// mistake. Every other text goes through one of the text writers, which
// escape it for element content and for double-quoted attribute values alike:
//   & < > " '             as character references;
//   control characters    (U+0000..U+001F, U+007F..U+009F) as the visible
//                         text \xHH, since HTML cannot show them;
//   bytes from a device   converted from Windows-1252 first (Text);
//   the host's own texts  taken as UTF-8, an ill-formed sequence shown as
//                         U+FFFD (Utf8).
// So a pack number `<script>` read from a label is shown as those characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// Bytes percent-encoded for a URL's query: everything but A-Z a-z 0-9 - _ . ~
// as %HH, so the result is plain ASCII that needs no further escaping.
std::string PercentEncode(std::string_view bytes);

class Markup {
  public:
    template <std::size_t N> consteval Markup(const char (&literal)[N]) : text_(literal, N - 1) {}
    std::string_view text() const { return text_; }

  private:
    std::string_view text_;
};

class Html {
  public:
    Html& Raw(Markup markup);
    // Bytes from a device file (Windows-1252).
    Html& Text(std::string_view cp1252);
    // The host's own text (UTF-8).
    Html& Utf8(std::string_view utf8);
    Html& Num(long long n);
    // A decimal with `places` digits after the point (weights).
    Html& Fixed(double value, int places);
    // A URL query value from a UTF-8 text, percent-encoded, as a browser
    // sends it back from a form (the page is UTF-8).
    Html& QueryValue(std::string_view utf8);

    const std::string& str() const { return out_; }
    std::string Take() { return std::move(out_); }

  private:
    void CodePoint(char32_t cp);
    std::string out_;
};

} // namespace host
