// Renders the supervisor's page (see serve_page.h). Every text goes through
// Html; the only markup is the literals below. The page works without its
// script; the script only reloads it every few seconds, and waits while the
// search box is being typed in.
#include "serve_page.h"

#include "html.h"
#include "serve_chart.h"

#include <cmath>

namespace host {

namespace {

// Goes into the head unescaped, under the request's nonce. The policy in serve_http.cpp admits
// styles by nonce only, so a style attribute on an element would be ignored: new looks need a
// class or id here. Renaming a class or id in the renderers below means renaming it here too.
const Markup kStyle = R"(
body{font:14px/1.35 system-ui,sans-serif;margin:1em 2em;color:#222;background:#fafafa}
h1{font-size:1.4em;margin:0 0 .2em}h2{font-size:1.1em;margin:1.4em 0 .4em}
table{border-collapse:collapse;background:#fff}
th,td{border:1px solid #ccc;padding:.2em .6em;text-align:left;vertical-align:middle}
td.n{text-align:right;font-variant-numeric:tabular-nums}
.meta{color:#666}.warn{color:#a40}.none{color:#666;font-style:italic}
.bar rect.empty{fill:#eee}.bar rect.loaded{fill:#3a3}.bar rect.missing{fill:#ccc}
.bar rect.outside{fill:#e90}#hours rect{fill:#47a}#hours .axis{stroke:#999}
#hours text{font-size:10px;fill:#333}
)";

// The script: a reload every data-refresh seconds, put off while the search
// box has the focus.
const Markup kScript = R"(
(function(){var s=+document.body.dataset.refresh||10;
function tick(){var a=document.activeElement;if(a&&a.id==='pack'){setTimeout(tick,s*1000);return;}
location.reload();}
setTimeout(tick,s*1000);document.body.dataset.script='ran';})();
)";

// For the booking's own bytes, which go through Text, while Cell passes its text to Utf8.
// Requirements uses this for material, batch and grade; the device name in the same row goes
// through Cell.
void BookCell(Html& h, std::string_view bookBytes) {
    h.Raw("<td>").Text(bookBytes).Raw("</td>");
}
void Cell(Html& h, std::string_view utf8) {
    h.Raw("<td>").Utf8(utf8).Raw("</td>");
}
// The class is written raw inside the attribute, so it must be a literal and not data: "accepted"
// gives class="n accepted", where n supplies the right alignment.
void NumCell(Html& h, Markup cls, long long n) {
    h.Raw("<td class=\"n ").Raw(cls).Raw("\">").Num(n).Raw("</td>");
}

// The nonce written here must be the one ServeHttp puts in the response's policy header, or the
// browser drops the style. data-refresh is what the script reads for its delay; it falls back to
// 10 when the attribute is 0 or not a number. The body opened here is closed by PageRender.
void Head(Html& h, const PageData& page) {
    h.Raw("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">");
    h.Raw("<meta name=\"referrer\" content=\"no-referrer\">");
    h.Raw("<title>Ostrascan host: ").Utf8(page.day).Raw("</title>");
    h.Raw("<style nonce=\"").Utf8(page.nonce).Raw("\">").Raw(kStyle).Raw("</style></head>\n");
    h.Raw("<body data-refresh=\"").Num(page.refreshSeconds).Raw("\">");
    h.Raw("<h1>Warehouse today, ").Utf8(page.day).Raw("</h1>");
    h.Raw("<p class=\"meta\">Read from the host's database at <span id=\"generated\">");
    h.Utf8(page.generated).Raw("</span>; the page reloads every ").Num(page.refreshSeconds);
    h.Raw(" seconds.</p>\n");
}

// The form is a plain GET to "/", so a search works without the script and stays in the address
// across reloads. The input's id must stay "pack": the script compares it with the focused element
// to put off a reload.
void Search(Html& h, const PageData& page) {
    h.Raw("<h2>Where is a pack?</h2><form method=\"get\" action=\"/\">");
    h.Raw("<input id=\"pack\" name=\"pack\" size=\"28\" maxlength=\"100\" value=\"");
    h.Utf8(page.search).Raw("\" placeholder=\"pack number\"> <button>Find</button></form>\n");
    if (!page.searched) return;
    h.Raw("<div id=\"search\">");
    // A problem replaces the results altogether. Each early return from here on closes the search
    // div itself, so a new exit must do so too.
    if (!page.searchProblem.empty()) {
        h.Raw("<p class=\"warn\">").Utf8(page.searchProblem).Raw("</p></div>\n");
        return;
    }
    if (page.hits.empty()) {
        h.Raw("<p class=\"none\">No line of any device names pack ").Utf8(page.search);
        h.Raw(".</p></div>\n");
        return;
    }
    h.Raw("<table><tr><th>device</th><th>where</th><th>place</th><th>detail</th>");
    h.Raw("<th>host saw it</th></tr>");
    for (const PagePackHit& hit : page.hits) {
        h.Raw("<tr class=\"hit\">");
        Cell(h, hit.device);
        Cell(h, hit.where);
        Cell(h, hit.place);
        Cell(h, hit.detail);
        Cell(h, hit.seen);
        h.Raw("</tr>");
    }
    h.Raw("</table></div>\n");
}

void Devices(Html& h, const PageData& page) {
    h.Raw("<h2>Devices</h2>");
    if (page.devices.empty()) {
        h.Raw("<p class=\"none\">No device has been collected yet.</p>\n");
        return;
    }
    h.Raw("<table id=\"devices\"><tr><th>device</th><th>last seen</th><th>mode open</th>");
    h.Raw("<th>accepted</th><th>refused</th><th>ignored</th><th>not yet collected</th></tr>");
    for (const PageDevice& d : page.devices) {
        h.Raw("<tr>");
        Cell(h, d.name);
        Cell(h, d.lastSeen.empty() ? "never" : d.lastSeen);
        if (d.modeOpen.empty())
            h.Raw("<td class=\"none\">none</td>");
        else
            Cell(h, d.modeOpen);
        NumCell(h, "accepted", d.accepted);
        NumCell(h, "refused", d.refused);
        NumCell(h, "ignored", d.ignored);
        h.Raw("<td class=\"n behind\">");
        // A negative count means the number is not known and shows as "?". The bytes and the note
        // are tested separately, so they can still follow it: -1 lines with 40 bytes gives "? (40
        // bytes)".
        if (d.uncollectedLines < 0)
            h.Raw("?");
        else
            h.Num(d.uncollectedLines).Raw(" line");
        // Repeats the sign test so that "?" gets no plural: 0 gives "0 lines", 1 gives "1 line", 3
        // gives "3 lines".
        if (d.uncollectedLines >= 0 && d.uncollectedLines != 1) h.Raw("s");
        if (d.uncollectedBytes > 0) h.Raw(" (").Num(d.uncollectedBytes).Raw(" bytes)");
        if (!d.uncollectedNote.empty())
            h.Raw(" <span class=\"warn\">").Utf8(d.uncollectedNote).Raw("</span>");
        h.Raw("</td></tr>");
    }
    h.Raw("</table>\n");
}

void Vehicles(Html& h, const PageData& page) {
    h.Raw("<h2>Loading reports</h2>");
    if (page.vehicles.empty()) {
        h.Raw("<p class=\"none\">No loading report has been collected.</p>\n");
        return;
    }
    h.Raw("<table id=\"vehicles\"><tr><th>device</th><th>vehicle</th><th>progress</th>");
    h.Raw("<th>planned</th><th>loaded</th><th>outside the plan</th><th>missing</th>");
    h.Raw("<th>report seen</th></tr>");
    for (const PageVehicle& v : page.vehicles) {
        h.Raw("<tr>");
        Cell(h, v.device);
        Cell(h, v.vehicle);
        h.Raw("<td>");
        ChartProgressBar(h, v.planned, v.loaded, v.outside);
        h.Raw("</td>");
        NumCell(h, "planned", v.planned);
        NumCell(h, "loaded", v.loaded);
        NumCell(h, "outside", v.outside);
        // Packs outside the plan do not reduce what is missing: 10 planned, 7 loaded and 2 outside
        // leaves 3. Nothing clamps the result, so loaded must count planned packs only.
        NumCell(h, "missing", v.planned - v.loaded);
        Cell(h, v.seen);
        h.Raw("</tr>");
    }
    h.Raw("</table>\n");
}

// Called by Requirements when there is a booking note. It prints the note, then packs per device
// and location, with no required figure to set them against.
void DispatchOnly(Html& h, const PageData& page) {
    h.Raw("<p class=\"warn\" id=\"nobooking\">").Utf8(page.bookingNote).Raw("</p>");
    if (page.dispatchOnly.empty()) {
        h.Raw("<p class=\"none\">No pack has been loaded for dispatch there today.</p>\n");
        return;
    }
    h.Raw("<table id=\"dispatch\"><tr><th>device</th><th>location</th><th>packs</th></tr>");
    for (const PageDispatchOnly& d : page.dispatchOnly) {
        h.Raw("<tr>");
        Cell(h, d.device);
        Cell(h, d.location);
        NumCell(h, "packs", d.packs);
        h.Raw("</tr>");
    }
    h.Raw("</table>\n");
}

// The tests are independent, not a chain: the requirements table and the note with its dispatch
// table can both appear. With no booking known, an empty note is taken to mean that no device has
// been collected.
void Requirements(Html& h, const PageData& page) {
    h.Raw("<h2>Dispatch against the booking</h2>");
    if (!page.bookingKnown && page.bookingNote.empty())
        h.Raw("<p class=\"none\">No device has been collected yet.</p>\n");
    if (page.bookingKnown && page.requirements.empty())
        h.Raw("<p class=\"none\">The booking holds no requirement.</p>\n");
    if (!page.requirements.empty()) {
        h.Raw("<table id=\"requirements\"><tr><th>device</th><th>serial</th><th>material</th>");
        h.Raw("<th>batch</th><th>grade</th><th>dispatched</th><th>required</th><th>packs</th>");
        h.Raw("</tr>");
        for (const PageRequirement& r : page.requirements) {
            h.Raw("<tr>");
            Cell(h, r.device);
            NumCell(h, "serial", r.serial);
            BookCell(h, r.material);
            BookCell(h, r.batch);
            BookCell(h, r.grade);
            h.Raw("<td class=\"n dispatched\">").Fixed(r.dispatched, 1).Raw("</td>");
            // Dispatched has one decimal, but required takes as many as it needs: 12 shows as
            // "12", and 0.25, which RequiredWeight keeps exact, as "0.25" and not as a rounded
            // figure.
            h.Raw("<td class=\"n required\">").Fixed(r.required, RequiredPlaces(r.required)).Raw("</td>");
            NumCell(h, "packs", r.packs);
            h.Raw("</tr>");
        }
        h.Raw("</table>\n");
    }
    if (!page.bookingNote.empty()) DispatchOnly(h, page);
}

void Hours(Html& h, const PageData& page) {
    h.Raw("<h2>Scans per hour</h2>");
    ChartScansPerHour(h, page.scansPerHour);
    h.Raw("\n");
}

void Refusals(Html& h, const PageData& page) {
    h.Raw("<h2>Refused today</h2>");
    if (page.refusals.empty()) {
        h.Raw("<p class=\"none\">Nothing was refused today.</p>\n");
        return;
    }
    h.Raw("<table id=\"refusals\"><tr><th>device</th><th>time</th><th>mode</th><th>scan</th>");
    h.Raw("<th>notice</th></tr>");
    for (const PageRefusal& r : page.refusals) {
        h.Raw("<tr>");
        Cell(h, r.device);
        Cell(h, r.time);
        Cell(h, r.mode);
        // The refused text links to a search for itself. It is written twice with different
        // encodings: QueryValue for the address, Utf8 for the visible text.
        h.Raw("<td class=\"scan\"><a href=\"/?pack=").QueryValue(r.text).Raw("\">");
        h.Utf8(r.text).Raw("</a></td>");
        h.Raw("<td class=\"notice\">").Utf8(r.notice).Raw("</td>");
        h.Raw("</tr>");
    }
    h.Raw("</table>\n");
}

} // namespace

// An error replaces all the sections after the search, but the script is still written, so the
// page keeps reloading and recovers once a later load succeeds. The script comes last because it
// uses document.body as soon as it runs.
std::string PageRender(const PageData& page) {
    Html h;
    Head(h, page);
    Search(h, page);
    if (!page.error.empty()) {
        h.Raw("<p class=\"warn\" id=\"error\">").Utf8(page.error).Raw("</p>\n");
    } else {
        Devices(h, page);
        Vehicles(h, page);
        Requirements(h, page);
        Hours(h, page);
        Refusals(h, page);
    }
    h.Raw("<script nonce=\"").Utf8(page.nonce).Raw("\">").Raw(kScript).Raw("</script>");
    h.Raw("</body></html>\n");
    return h.Take();
}

// Finds the fewest decimals, 0 to 9, that reproduce the weight. For 0.25, no decimals gives 0, one
// gives 0.3 and two gives 0.25, so the result is 2. A figure such as 1/3 never matches and gets 9.
int RequiredPlaces(double weight) {
    for (int places = 0; places < 9; places++) {
        double scale = std::pow(10.0, places);
        // The tolerance absorbs binary rounding, which an exact comparison could trip over. It is
        // finer than the last decimal tried, so a real digit within the nine places still counts.
        if (std::fabs(std::round(weight * scale) / scale - weight) < 1e-10) return places;
    }
    return 9;
}

} // namespace host
