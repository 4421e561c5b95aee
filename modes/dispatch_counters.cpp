// Running sums of the dispatch counters (see dispatch_counters.h).
#include "modes/dispatch_counters.h"

#include <cstring>

namespace {

enum { kLocationBytes = 2, kShortSerial = 8 };

void TallyAdd(DispatchTally* tally, AmountUnits weight) {
    ++tally->count;
    tally->weight += weight;
}

template <typename Key>
DispatchTally TallyOf(const std::unordered_map<Key, DispatchTally>& tallies, const Key& key) {
    auto found = tallies.find(key);
    return found == tallies.end() ? DispatchTally{} : found->second;
}

// The bytes (up to 8) in a word, zeros after them: a different text gives a
// different word on any machine, whatever its byte order.
std::uint64_t WordOf(const char* bytes, size_t length) {
    unsigned char word[8] = {};
    for (size_t i = 0; i < length; ++i) word[i] = static_cast<unsigned char>(bytes[i]);
    std::uint64_t value;
    std::memcpy(&value, word, sizeof value);
    return value;
}

std::uint64_t LocationKey(const char* location) {
    return WordOf(location, kLocationBytes);
}

// A text holds no NUL, so two texts of up to 8 characters have the same
// zero-filled word only when they are the same text.
bool SerialIsShort(const char* serial, size_t* length) {
    size_t n = 0;
    while (n <= kShortSerial && serial[n] != 0) ++n;
    *length = n;
    return n <= kShortSerial;
}

} // namespace

void DispatchCountersClear(DispatchCounters* counters) {
    counters->total = DispatchTally{};
    counters->byLocation.clear();
    counters->bySerial.clear();
    counters->byLongSerial.clear();
}

void DispatchCountersAdd(DispatchCounters* counters, const char* location, const char* serial,
                         AmountUnits weight) {
    TallyAdd(&counters->total, weight);
    TallyAdd(&counters->byLocation[LocationKey(location)], weight);
    if (serial == nullptr) return;
    size_t length = 0;
    if (SerialIsShort(serial, &length)) {
        TallyAdd(&counters->bySerial[WordOf(serial, length)], weight);
    } else {
        TallyAdd(&counters->byLongSerial[serial], weight);
    }
}

void DispatchCountersTake(const DispatchCounters* counters, const char* location,
                          const char* serial, DispatchCounts* counts) {
    counts->total = counters->total;
    counts->location = TallyOf(counters->byLocation, LocationKey(location));
    size_t length = 0;
    if (SerialIsShort(serial, &length)) {
        counts->requirement = TallyOf(counters->bySerial, WordOf(serial, length));
    } else {
        counts->requirement = TallyOf(counters->byLongSerial, std::string(serial));
    }
}
