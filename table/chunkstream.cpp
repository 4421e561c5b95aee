// ChunkStream on a vector of chunks: position p lives in chunk p / chunk size
// at offset p % chunk size, so seeking is constant time.
//
// Invariants:
//  1. chunks.size() > length / chunkSize: a chunk holds the position equal
//     to the length (after a write ending exactly at a chunk's end the next,
//     empty chunk already exists).
//  2. Every position is at most the length.
#include "chunkstream.h"

#include <algorithm>
#include <cstring>

// A new chunk is not cleared: nothing reads at or beyond the length, and
// every byte below it has been written. Clearing showed as one instruction a
// byte under the profiler, more than the writes that fill the chunk.
static void StreamAddChunk(ChunkStream* stream) {
    stream->chunks.push_back(std::make_unique_for_overwrite<unsigned char[]>(stream->chunkSize));
}

// Keeps invariant 1 for a position just reached by a write.
static void StreamCover(ChunkStream* stream, std::size_t position) {
    while (stream->chunks.size() <= StreamPlace(stream, position).chunk) StreamAddChunk(stream);
}

void StreamReset(ChunkStream* stream, int chunkSize, int cursorCount) {
    stream->chunkSize = chunkSize;
    stream->chunks.clear();
    StreamAddChunk(stream);
    stream->length = 0;
    stream->positions.assign(cursorCount, 0);
}

void StreamRelease(ChunkStream* stream) {
    stream->chunks.clear();
    stream->chunks.shrink_to_fit();
    stream->positions.clear();
    stream->length = 0;
}

void StreamPeek(const ChunkStream* stream, std::size_t position, void* buffer, std::size_t count) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    ChunkPlace first = StreamPlace(stream, position);
    if (first.offset + count <= std::size_t(stream->chunkSize)) { // the usual case: one chunk
        std::memcpy(out, stream->chunks[first.chunk].get() + first.offset, count);
        return;
    }
    while (count > 0) {
        ChunkPlace at = StreamPlace(stream, position);
        std::size_t run = std::min(count, stream->chunkSize - at.offset);
        std::memcpy(out, stream->chunks[at.chunk].get() + at.offset, run);
        out += run;
        position += run;
        count -= run;
    }
}

int StreamRead(ChunkStream* stream, void* buffer, std::size_t count, int cursor) {
    StreamPeek(stream, stream->positions[cursor], buffer, count);
    stream->positions[cursor] += count;
    return static_cast<int>(count);
}

int StreamPutAcross(ChunkStream* stream, const unsigned char* in, std::size_t count, int cursor) {
    std::size_t position = stream->positions[cursor];
    while (count > 0) {
        StreamCover(stream, position);
        ChunkPlace at = StreamPlace(stream, position);
        std::size_t run = std::min(count, stream->chunkSize - at.offset);
        unsigned char* to = stream->chunks[at.chunk].get() + at.offset;
        if (in == nullptr) {
            std::memset(to, 0, run);
        } else {
            if (to != in) std::memmove(to, in, run);
            in += run;
        }
        position += run;
        count -= run;
    }
    StreamCover(stream, position);
    stream->positions[cursor] = position;
    stream->length = std::max(stream->length, position);
    return 1;
}
