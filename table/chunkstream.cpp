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

int StreamSeek(ChunkStream* stream, std::size_t position, int cursor) {
    if (position > stream->length) return -1;
    stream->positions[cursor] = position;
    return 1;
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

// Copies `in` to `to`, or writes zero bytes when `in` is null. A source may
// be the destination itself (a page written back from its own view).
static inline void StreamCopyIn(unsigned char* to, const unsigned char* in, std::size_t count) {
    if (in == nullptr)
        std::memset(to, 0, count);
    else if (to != in)
        std::memmove(to, in, count);
}

// Writes from `in`, or zero bytes when it is null, chunk by chunk, adding
// chunks as the write reaches them.
static void StreamPutAcross(ChunkStream* stream, const unsigned char* in, std::size_t count,
                            int cursor) {
    std::size_t position = stream->positions[cursor];
    while (count > 0) {
        StreamCover(stream, position);
        ChunkPlace at = StreamPlace(stream, position);
        std::size_t run = std::min(count, stream->chunkSize - at.offset);
        StreamCopyIn(stream->chunks[at.chunk].get() + at.offset, in, run);
        if (in != nullptr) in += run;
        position += run;
        count -= run;
    }
    StreamCover(stream, position);
    stream->positions[cursor] = position;
    stream->length = std::max(stream->length, position);
}

// A write that ends before its chunk's end needs no new chunk (the chunk
// holding a position up to the length exists): one copy, no loop.
static inline void StreamPut(ChunkStream* stream, const unsigned char* in, std::size_t count,
                             int cursor) {
    std::size_t position = stream->positions[cursor];
    ChunkPlace first = StreamPlace(stream, position);
    if (first.offset + count >= std::size_t(stream->chunkSize))
        return StreamPutAcross(stream, in, count, cursor);
    StreamCopyIn(stream->chunks[first.chunk].get() + first.offset, in, count);
    position += count;
    stream->positions[cursor] = position;
    if (position > stream->length) stream->length = position;
}

int StreamWrite(ChunkStream* stream, const void* buffer, std::size_t count, int cursor) {
    StreamPut(stream, static_cast<const unsigned char*>(buffer), count, cursor);
    return 1;
}

int StreamZero(ChunkStream* stream, std::size_t count, int cursor) {
    StreamPut(stream, nullptr, count, cursor);
    return 1;
}

const unsigned char* StreamView(const ChunkStream* stream, std::size_t position,
                                std::size_t count) {
    ChunkPlace at = StreamPlace(stream, position);
    if (position + count > stream->length || at.offset + count > std::size_t(stream->chunkSize))
        return nullptr;
    return stream->chunks[at.chunk].get() + at.offset;
}

unsigned char* StreamViewForWrite(ChunkStream* stream, std::size_t position, std::size_t count) {
    return const_cast<unsigned char*>(StreamView(stream, position, count));
}

unsigned char* StreamWriteView(ChunkStream* stream, std::size_t position, std::size_t count) {
    ChunkPlace at = StreamPlace(stream, position);
    if (position > stream->length || at.offset + count >= std::size_t(stream->chunkSize))
        return nullptr;
    stream->length = std::max(stream->length, position + count);
    return stream->chunks[at.chunk].get() + at.offset;
}
