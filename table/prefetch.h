// A hint to start loading memory that is about to be read. It changes no
// result; compilers without the builtin get nothing.
#pragma once

#include <cstddef>

#if defined(__GNUC__) || defined(__clang__)
#define OSTRA_PREFETCH(address) __builtin_prefetch(address)
#else
#define OSTRA_PREFETCH(address) ((void)(address))
#endif

// Starts loading count bytes from p, one cache line at a time. A binary search
// over a page then waits for one memory access instead of one per probe.
inline void PrefetchRange(const void* p, std::size_t count) {
    const char* c = static_cast<const char*>(p);
    for (std::size_t i = 0; i < count; i += 64) OSTRA_PREFETCH(c + i);
}
