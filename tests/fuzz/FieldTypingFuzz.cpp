// Input: keystrokes into the four coordinate fields, which start as the window
// shows them ("0", "0", "", ""). Tab moves on to the next field in tab order; every
// other byte goes through the fields' key filter, as a typed character does: what
// passes is appended (the caret stays at the end), backspace takes the last
// character, a key filtered to 0 is dropped. The texts typed so are then converted
// as the readout and the jump convert them.
#include "Reference.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    reference::SelfCheck();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string fields[4] = {"0", "0", "", ""};
    std::size_t focus = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char typed = static_cast<char>(data[i]);
        if (typed == '\t') {
            focus = (focus + 1) % 4;
            continue;
        }
        const char key = FilterFieldKey(typed);
        const bool passes = (typed >= '0' && typed <= '9') || typed == '-' || typed == '\b';
        if (key != (passes ? typed : '\0'))
            reference::Mismatch("FilterFieldKey", std::string(1, typed), std::to_string(int{key}),
                                std::to_string(passes ? int{typed} : 0));
        if (key == '\0')
            continue;
        std::string& text = fields[focus];
        if (key == BackspaceKey) {
            if (!text.empty())
                text.pop_back();
        } else {
            text += key;
        }
    }
    for (const std::string& text : fields) {
        if (text.find_first_not_of("0123456789-") != std::string::npos)
            reference::Mismatch("typed field", text, "a character the filter should have stopped", "");
        reference::CheckFieldValue(text);
    }
    reference::CheckJumpTarget(fields[0], fields[1], fields[2], fields[3]);
    return 0;
}
