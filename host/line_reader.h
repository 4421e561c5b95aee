// Splits the bytes of a device file into complete lines (each ending with
// LF), fed block by block from a checkpoint. A line that has no LF yet is
// never given out: it stays pending until its LF arrives. A line longer than
// the limit is given out cut to it, with its real length, so that memory stays
// bounded whatever the file holds; the checkpoint still moves past all of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

constexpr size_t kMaxLineBytes = 65536;

struct Line {
    int64_t offset = 0;  // where the line starts in the file
    int64_t length = 0;  // its whole length, LF included
    std::string bytes;   // its bytes, LF included; cut to the limit when longer
    bool cut() const { return (int64_t)bytes.size() < length; }
};

class LineReader {
public:
    explicit LineReader(int64_t startOffset, size_t maxLine = kMaxLineBytes)
        : taken_(startOffset), maxLine_(maxLine) {}

    // Feeds the bytes that follow those fed before; fn(const Line&) is called
    // for each line completed by them, in order.
    template <class Fn>
    void Feed(const char* data, size_t n, Fn&& fn) {
        size_t start = 0;
        for (size_t i = 0; i < n; ++i) {
            if (data[i] != '\n') continue;
            Append(data + start, i + 1 - start);
            line_.offset = taken_;
            fn(static_cast<const Line&>(line_));
            taken_ += line_.length;
            line_.bytes.clear();
            line_.length = 0;
            start = i + 1;
        }
        Append(data + start, n - start);
    }

    // The byte just after the last complete line: the checkpoint to store.
    int64_t taken() const { return taken_; }
    // Bytes of an incomplete line seen after it.
    int64_t pending() const { return line_.length; }

private:
    void Append(const char* data, size_t n) {
        line_.length += (int64_t)n;
        size_t room = maxLine_ > line_.bytes.size() ? maxLine_ - line_.bytes.size() : 0;
        line_.bytes.append(data, n < room ? n : room);
    }

    int64_t taken_;
    size_t maxLine_;
    Line line_;
};

}  // namespace host
