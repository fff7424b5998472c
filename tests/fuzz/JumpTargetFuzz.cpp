// Input: the four fields' texts, one a line, in the order origin X, origin Y,
// offset X, offset Y (the last one keeps any further newlines).
#include "Reference.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    reference::SelfCheck();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view fields[4];
    reference::SplitLines(std::string_view(reinterpret_cast<const char*>(data), size), fields);
    reference::CheckJumpTarget(fields[0], fields[1], fields[2], fields[3]);
    return 0;
}
