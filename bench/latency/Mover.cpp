/*
 * Runs the helper as a child process and turns its output into stamped lines. The constructor
 * forks, starts the reader thread and waits for "ready"; after that each Warp is to be followed by
 * one Answer, since lines are handed out in order of arrival. The mutex guards lines_ and ended_,
 * which the reader fills and Next empties or checks.
 */
#include "latency/Mover.h"

#include "latency/Xcb.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <utility>

namespace latency {

Mover::Mover(const std::string& command, double waitS) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        Fail("cannot make the mover's pipes");
    // A helper that has died must come back as a failed write, not kill us.
    signal(SIGPIPE, SIG_IGN);
    pid_ = fork();
    if (pid_ < 0)
        Fail("cannot start the mover");
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // The child must not keep its copy of in[1], or it would never see the end of its own
        // input.
        for (int fd : {in[0], in[1], out[0], out[1]})
            close(fd);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only if the shell cannot be started; _exit skips the exit handlers and buffers
        // copied from the parent.
        _exit(127);
    }
    // Without closing out[1] here, Read would never see the end of the helper's output.
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    reader_ = std::thread([this] { Read(); });
    const auto ready = Next(Clock::now() + FromMs(waitS * 1000));
    if (!ready)
        Fail("the mover ended, or said nothing within " + std::to_string(static_cast<int>(waitS)) +
             " s, before it was ready");
    if (ready->text.rfind("ready", 0) != 0)
        Fail("the mover said '" + ready->text + "' instead of ready");
}

Mover::~Mover() {
    close(to_); // the helper ends at the end of its input
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The loop allows about 5 s. If it reaped the helper, this call returns -1, not 0, and nothing
    // is killed.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, &status, 0);
    }
    reader_.join();
    close(from_);
}

void Mover::Warp(int x, int y) {
    const std::string line = "warp " + std::to_string(x) + " " + std::to_string(y) + "\n";
    if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        Fail("cannot write to the mover (has it ended?)");
}

std::optional<Mover::Line> Mover::Next(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Lines queued before the helper ended are still handed out.
    if (!cv_.wait_until(lock, deadline, [this] { return !lines_.empty() || ended_; }) || lines_.empty())
        return std::nullopt;
    Line line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

Clock::time_point Mover::Answer(double waitS) {
    const auto line = Next(Clock::now() + FromMs(waitS * 1000));
    if (!line)
        Fail("the mover did not answer a warp");
    if (line->text != "ok")
        Fail("the mover answered a warp with '" + line->text + "'");
    return line->at;
}

void Mover::Read() {
    std::string partial;
    char buffer[512];
    for (;;) {
        const ssize_t n = read(from_, buffer, sizeof buffer);
        // Stamped before the lock is taken, so waiting for it adds nothing. Lines that arrive in
        // one read share the stamp.
        const Clock::time_point now = Clock::now();
        if (n <= 0)
            break;
        std::lock_guard<std::mutex> lock(mutex_);
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                partial += buffer[i];
                continue;
            }
            lines_.push_back({std::move(partial), now});
            partial.clear();
        }
        cv_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    cv_.notify_all();
}

} // namespace latency
