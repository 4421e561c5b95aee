// libFuzzer target: the input becomes a sequence of operations on a two- or
// three-key table (unique Code, Group with many equal values, [Group, Code]);
// every answer is checked
// against the reference model, and the structure and whole walks are checked
// along the way and after the run. A difference aborts with its description.
#include "tablemodel.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t Byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
};

std::string Code(Input* in) {
    int n = in->Byte() | ((in->Byte() & 1) << 8); // 512 codes: duplicates are common
    char buf[16];
    std::snprintf(buf, sizeof buf, n % 3 ? "%d" : "c%d", n);
    std::string s = buf;
    s.resize(12, ' ');
    return s;
}

std::string Group(Input* in) {
    std::string g = "G";
    g += char('0' + in->Byte() % 4);
    return g;
}

bool Step(ModelRunner* run, Input* in) {
    std::uint8_t op = in->Byte();
    int key = 1 + (op >> 4) % run->keyCount;
    int cursor = (op & 0x80) ? 5 : 0;
    switch (op % 8) {
    case 0:
    case 1: {
        std::string code = Code(in), group = Group(in);
        if (op % 8 == 1 && (op & 0x40)) { // above every stored code, as a sorted file
            char buf[16];
            std::snprintf(buf, sizeof buf, "~%06zu", run->model.records.size());
            code = buf;
            code.resize(12, ' ');
        }
        return run->Add(code, group, std::to_string(in->Byte()), cursor);
    }
    case 2:
    case 3: {
        std::string value = key == 1 ? Code(in) : Group(in);
        if (key == 3) value += Code(in);
        if (in->Byte() % 8 == 0) value.back() = '\x01'; // between stored values
        return run->Find(key, value, op % 8 == 3, cursor);
    }
    case 4:
        return run->First(key, cursor);
    case 5:
        return run->Next(key, cursor);
    case 6:
        return run->Current(key, cursor);
    default:
        return run->Update(std::to_string(in->Byte()), cursor, (op & 0x40) != 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    // The first byte picks the page size (48 bytes: splits at every level),
    // two keys or three (the third, [Group, Code], is read in two parts) and
    // the chunk size: small chunks put records (19 bytes) across chunk ends
    // within a short input; 20480, the program's size, needs over a thousand
    // adds for one.
    const int pageSizes[] = {48, 256, 300, 1000, 4096};
    const int chunkSizes[] = {20480, 20480, 2000, 333};
    std::uint8_t shape = in.Byte();
    ModelRunner run(pageSizes[shape % 5], shape / 5 % 2 ? 3 : 2, chunkSizes[shape / 10 % 4]);
    bool ok = true;
    for (int i = 0; ok && in.size > 0; ++i) {
        ok = Step(&run, &in);
        if (ok && i % 256 == 255) ok = run.Verify();
    }
    if (ok) ok = run.Verify();
    if (!ok) {
        std::fprintf(stderr, "table differs from the model: %s\n", run.failure.c_str());
        std::abort();
    }
    return 0;
}
