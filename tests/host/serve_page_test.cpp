// Every text the page shows goes through the escaping writer: a page whose
// every text field holds markup renders none of it as markup, and holds the
// page's own script and style only.
#include "serve_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace host;

const std::string kHostile = "<em x='1'>\"&amp;</em>";
const std::string kShown = "&lt;em x=&#39;1&#39;&gt;&quot;&amp;amp;&lt;/em&gt;";

PageData EveryTextHostile(bool bookingKnown) {
    const std::string& t = kHostile;
    PageData p;
    p.day = t;
    p.generated = t;
    p.nonce = "0123abcd";
    p.devices.push_back({t, t, t, 1, 2, 3, 4, 5, t});
    p.vehicles.push_back({t, t, t, 4, 2, 1});
    p.bookingKnown = bookingKnown;
    p.bookingNote = t;
    p.requirements.push_back({t, 0, t, t, t, 2000, 70.5, 2});
    p.dispatchOnly.push_back({t, t, 1});
    p.refusals.push_back({t, t, t, t, t});
    p.searched = true;
    p.search = t;
    p.hits.push_back({t, t, t, t, t});
    return p;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

TEST(PageRender, NoTextBecomesMarkup) {
    for (bool bookingKnown : {true, false}) {
        std::string html = PageRender(EveryTextHostile(bookingKnown));
        EXPECT_EQ(Count(html, "<em"), 0u) << html;
        EXPECT_EQ(Count(html, "<script"), 1u);
        EXPECT_EQ(Count(html, "<style"), 1u);
        EXPECT_EQ(Count(html, "nonce=\"0123abcd\""), 2u);
        // Every text field is on the page, escaped: the day (title and
        // heading), generated, the search box, 5 of the hit, 4 of the device
        // (name, last seen, mode, note), 3 of the vehicle, 4 of the
        // requirement, the booking note, 2 of the dispatch, 5 of the refusal.
        EXPECT_EQ(Count(html, kShown), 28u) << html;
    }
}

TEST(PageRender, AnErrorReplacesTheSections) {
    PageData p;
    p.nonce = "n";
    p.error = "the database could not be read: <b>gone</b>";
    p.devices.push_back({"dock-1", "", "", 0, 0, 0, 0, 0, ""});
    std::string html = PageRender(p);
    EXPECT_NE(html.find("could not be read: &lt;b&gt;gone&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(html.find("dock-1"), std::string::npos);
    EXPECT_NE(html.find("id=\"pack\""), std::string::npos); // the search box stays
}

} // namespace
