// Fills the supervisor's page from the host's database: read-only SELECTs
// only, the device folders looked at (never changed) for the lines not yet
// collected and for the booking (book.txt), which the database does not
// keep.
#pragma once

#include "db.h"
#include "serve_http.h"
#include "serve_page.h"

#include <string>

namespace host {

struct PageDay {
    std::string iso;     // YYYY-MM-DD: the host's local day, as `seen` columns start
    std::string journal; // dd/mm/yyyy: the same day as the journal's Date column
};

// The host's local day today, or the one `iso` names (YYYY-MM-DD); false
// when `iso` is not a date.
bool PageDayOf(const std::string& iso, PageDay* day);

// A requirement's weight as the program holds it (modes/dispatch.cpp): the
// booking's figure rounded to a whole number, halves away from zero, except
// that one above zero which rounds to 0 keeps its exact figure, since the
// program limits loading there; 0 alone (or a blank cell) means no
// requirement.
double RequiredWeight(const std::string& cell);

// A book.txt weight cell's figure as the program reads it (util's
// ParseAmountUnits): ',' skipped, '(' or a final "CR" negative, what follows
// the number ignored, a text without one 0.
double BookAmount(const std::string& cell);

// The page's data for one request. A database error is left to the caller
// (DbError).
PageData PageLoad(Db& db, const PageRequest& request, const PageDay& day);

} // namespace host
