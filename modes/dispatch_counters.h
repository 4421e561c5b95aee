// The counters of Packs For Dispatch as running sums: how many packs are
// loaded and what they weigh, in total, per location and per requirement
// serial, kept as each pack is loaded so that showing the counters of any
// selection costs the same however many packs are loaded.
//
// Promises:
//  1. The sums hold exactly what a walk over every loaded pack would count
//     for any selection: weights are exact decimal amounts, so a sum does not
//     depend on the order in which the packs were added.
//  2. A location is its two bytes as the loaded record holds them; a serial
//     is the requirement serial text of the pack's book record, compared as
//     text; a pack that is not in the booking counts under no serial.
// Nothing here reads the form or the tables; the mode adds each pack once.
#pragma once

#include "util/amount_exact.h"

#include <cstdint>
#include <string>
#include <unordered_map>

// How many packs, and their weight.
struct DispatchTally {
    int count;
    AmountUnits weight;
};

// The counters of one selection: every loaded pack, those at its location,
// those of its requirement serial.
struct DispatchCounts {
    DispatchTally total;
    DispatchTally location;
    DispatchTally requirement;
};

// A location's two bytes, and a serial text of up to 8 characters, are held
// as one whole number (the bytes in order, zeros after a shorter text), so
// that a pack counts without a string made or hashed; a longer serial text
// (none that the booking gives) is kept by its text.
struct DispatchCounters {
    DispatchTally total;
    std::unordered_map<std::uint64_t, DispatchTally> byLocation;
    std::unordered_map<std::uint64_t, DispatchTally> bySerial;
    std::unordered_map<std::string, DispatchTally> byLongSerial;
};

// Forgets every pack.
void DispatchCountersClear(DispatchCounters* counters);

// One loaded pack more, of weight, at location (2 bytes), of the requirement
// serial text (null when the pack is not in the booking).
void DispatchCountersAdd(DispatchCounters* counters, const char* location, const char* serial,
                         AmountUnits weight);

// The counts of the selection: location (2 bytes) and serial text.
void DispatchCountersTake(const DispatchCounters* counters, const char* location,
                          const char* serial, DispatchCounts* counts);
