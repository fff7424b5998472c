// How every backend reports an error that escaped an event handler: as one error
// box with the error's text; the box itself is the backend's (ShowMessageBox).
#include "forms/Application.h"

#include <exception>
#include <string>

void TApplication::HandleException() {
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    std::string text;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& error) {
        text = error.what();
    } catch (...) {
        text = "Unknown error";
    }
    // The forms framework's own rule, kept as it is: a full stop is added when the
    // last character sorts after '.'. Letters and digits get one; "!", "," and "."
    // itself (which sort before or at it) do not, and "?" and ":" (after it) do:
    // "Why?" is shown as "Why?.".
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    ShowMessageBox(text, TMessageBoxIcon::Error);
}

void TApplication::ShowErrorBox(const std::string& text) {
    ShowMessageBox(text, TMessageBoxIcon::Error);
}
