// Running sums of the dispatch counters (see dispatch_counters.h).
#include "modes/dispatch_counters.h"

namespace {

// Keys are built from exactly this many bytes, so a location needs no NUL after them and further
// bytes are ignored.
enum { kLocationBytes = 2 };

void TallyAdd(DispatchTally* tally, AmountUnits weight) {
    ++tally->count;
    tally->weight += weight;
}

DispatchTally TallyOf(const std::unordered_map<std::string, DispatchTally>& tallies,
                      const std::string& key) {
    // find, unlike operator[], adds no entry for a key without packs; such a key counts as zero.
    auto found = tallies.find(key);
    return found == tallies.end() ? DispatchTally{} : found->second;
}

} // namespace

void DispatchCountersClear(DispatchCounters* counters) {
    counters->total = DispatchTally{};
    counters->byLocation.clear();
    counters->bySerial.clear();
}

void DispatchCountersAdd(DispatchCounters* counters, const char* location, const char* serial,
                         AmountUnits weight) {
    TallyAdd(&counters->total, weight);
    // A new key starts zeroed: weights 5 and 7 at one location give count 2, weight 12.
    TallyAdd(&counters->byLocation[std::string(location, kLocationBytes)], weight);
    // A null serial cannot become a string key; that pack still counts in the other two sums.
    if (serial != nullptr) TallyAdd(&counters->bySerial[serial], weight);
}

void DispatchCountersTake(const DispatchCounters* counters, const char* location,
                          const char* serial, DispatchCounts* counts) {
    counts->total = counters->total;
    counts->location = TallyOf(counters->byLocation, std::string(location, kLocationBytes));
    // Here serial must not be null.
    counts->requirement = TallyOf(counters->bySerial, serial);
}
