// ChunkStream: a growable in-memory byte stream used like a random-access
// file, with one position per table cursor.
//
// Storage is a vector of equal-sized chunks indexed by position / chunk size,
// so a seek costs the same anywhere in the stream. What callers can observe is
// kept exactly: positions, the length (the highest position ever written), a
// seek beyond the length failing and leaving the position as it was, and a
// chunk always existing that holds the position equal to the length.
// A stream never shrinks; its chunks are freed only by StreamRelease. Bytes at
// and beyond the length have no defined value: every byte below it has been
// written (writes start at most at the length), and only those are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

struct ChunkStream {
    int chunkSize = 0;
    std::vector<std::unique_ptr<unsigned char[]>> chunks;
    std::size_t length = 0;
    std::vector<std::size_t> positions; // one per cursor
};

// The chunk and the offset in it of a position. Positions below 4 GiB are
// divided in 32 bits, several times cheaper than a 64-bit division, which
// shows on every record read.
struct ChunkPlace {
    std::size_t chunk;
    std::size_t offset;
};

inline ChunkPlace StreamPlace(const ChunkStream* stream, std::size_t position) {
    if (position <= 0xffffffffu) {
        std::uint32_t p = static_cast<std::uint32_t>(position);
        std::uint32_t size = static_cast<std::uint32_t>(stream->chunkSize);
        return ChunkPlace{p / size, p % size};
    }
    return ChunkPlace{position / stream->chunkSize, position % stream->chunkSize};
}

// Starts an empty stream: one chunk, length 0, every cursor at position 0.
void StreamReset(ChunkStream* stream, int chunkSize, int cursorCount);

// Frees every chunk.
void StreamRelease(ChunkStream* stream);

// -> 1, or -1 when position is beyond the length (position unchanged).
// A position equal to the length is allowed.
inline int StreamSeek(ChunkStream* stream, std::size_t position, int cursor) {
    if (position > stream->length) return -1;
    stream->positions[cursor] = position;
    return 1;
}

// Copies count bytes from the cursor's position; -> count. Callers read only
// bytes that were written; the length is not checked.
int StreamRead(ChunkStream* stream, void* buffer, std::size_t count, int cursor);

// Writes count bytes from in, or zero bytes when in is null, at the cursor's
// position, chunk by chunk, adding the chunks the write reaches. -> 1.
int StreamPutAcross(ChunkStream* stream, const unsigned char* in, std::size_t count, int cursor);

// Writes as StreamPutAcross; a write ending before its chunk's end (the chunk
// holding any position up to the length exists) is one copy, inline: every
// page write takes this path.
inline int StreamPut(ChunkStream* stream, const unsigned char* in, std::size_t count, int cursor) {
    std::size_t position = stream->positions[cursor];
    ChunkPlace first = StreamPlace(stream, position);
    if (first.offset + count >= std::size_t(stream->chunkSize))
        return StreamPutAcross(stream, in, count, cursor);
    unsigned char* to = stream->chunks[first.chunk].get() + first.offset;
    if (in == nullptr)
        std::memset(to, 0, count);
    else if (to != in) // a page may be written back from its own view
        std::memmove(to, in, count);
    position += count;
    stream->positions[cursor] = position;
    if (position > stream->length) stream->length = position;
    return 1;
}

// Copies count bytes to the cursor's position, overwriting or extending;
// the position ends just after them. -> 1.
inline int StreamWrite(ChunkStream* stream, const void* buffer, std::size_t count, int cursor) {
    return StreamPut(stream, static_cast<const unsigned char*>(buffer), count, cursor);
}

// Writes count zero bytes, as StreamWrite does. -> 1.
inline int StreamZero(ChunkStream* stream, std::size_t count, int cursor) {
    return StreamPut(stream, nullptr, count, cursor);
}

// Copies count bytes from position, below the length, without moving any
// cursor. For reading pages that no cursor owns (tree descents, checks).
void StreamPeek(const ChunkStream* stream, std::size_t position, void* out, std::size_t count);

// The bytes at [position, position + count) when they lie inside one chunk
// and below the length, else null. Lets page and record reads skip a copy;
// inline, as it runs for every page and record visited.
inline const unsigned char* StreamView(const ChunkStream* stream, std::size_t position,
                                       std::size_t count) {
    ChunkPlace at = StreamPlace(stream, position);
    if (position + count > stream->length || at.offset + count > std::size_t(stream->chunkSize))
        return nullptr;
    return stream->chunks[at.chunk].get() + at.offset;
}

// The same bytes for changing them in place; the length stays as it is.
inline unsigned char* StreamViewForWrite(ChunkStream* stream, std::size_t position,
                                         std::size_t count) {
    return const_cast<unsigned char*>(StreamView(stream, position, count));
}

// Where a write of count bytes at position (at most the length) goes when it
// lies inside one chunk and ends before that chunk's end, else null with
// nothing changed. The length grows to cover the bytes, which the caller
// then writes, every one of them; no cursor moves.
inline unsigned char* StreamWriteView(ChunkStream* stream, std::size_t position,
                                      std::size_t count) {
    ChunkPlace at = StreamPlace(stream, position);
    if (position > stream->length || at.offset + count >= std::size_t(stream->chunkSize))
        return nullptr;
    if (position + count > stream->length) stream->length = position + count;
    return stream->chunks[at.chunk].get() + at.offset;
}
