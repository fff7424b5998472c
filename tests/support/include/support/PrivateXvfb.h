// An Xvfb that only one test uses, so that the test can kill it under a client
// of its own or under the program. Xvfb picks a free display number itself and
// names it (-displayfd), so servers of tests running side by side never meet.
#pragma once

#include <csignal>
#include <string>
#include <sys/types.h>

namespace testsupport {

class PrivateXvfb {
  public:
    // screen is Xvfb's WIDTHxHEIGHTxDEPTH. Display() stays empty when the server
    // did not start or did not name its display within 20 s of each character.
    explicit PrivateXvfb(const char* screen);
    ~PrivateXvfb() { Kill(SIGTERM); }
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    // Sends the signal and reaps the server; later calls do nothing.
    void Kill(int signal = SIGTERM);
    // ":N", or empty.
    const std::string& Display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace testsupport
