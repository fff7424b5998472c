// Input: the pointer as two little-endian 32-bit integers (missing bytes are 0),
// then the X origin's text, a newline, and the Y origin's text.
#include "Reference.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    reference::SelfCheck();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8] = {};
    const std::size_t taken = size < sizeof head ? size : sizeof head;
    std::memcpy(head, data, taken);
    const auto word = [&](int at) {
        return static_cast<std::int32_t>(std::uint32_t{head[at]} | std::uint32_t{head[at + 1]} << 8 |
                                         std::uint32_t{head[at + 2]} << 16 |
                                         std::uint32_t{head[at + 3]} << 24);
    };
    std::string_view origins[2];
    reference::SplitLines(std::string_view(reinterpret_cast<const char*>(data) + taken, size - taken),
                          origins);
    reference::CheckRelativeText(TPoint{word(0), word(4)}, origins[0], origins[1]);
    return 0;
}
