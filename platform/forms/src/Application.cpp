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
    // A sentence gets its full stop; text that ends in punctuation keeps its own.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    ShowMessageBox(text, TMessageBoxIcon::Error);
}

void TApplication::ShowErrorBox(const std::string& text) { ShowMessageBox(text, TMessageBoxIcon::Error); }
