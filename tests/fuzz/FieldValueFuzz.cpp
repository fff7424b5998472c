// The whole input is one field's text.
#include "Reference.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    reference::SelfCheck();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reference::CheckFieldValue(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
