#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// Starting programs directly (never through a shell): program is looked up on PATH when it has
// no '/'. Descriptors opened without close-on-exec are inherited.
namespace Spawn {

// Starts the program with stdinFd, stderrFd and stdoutFd (when not negative) as its standard
// input, error and output, and leaves reaping it to the caller.
std::optional<int> started(const std::string& program, const std::vector<std::string>& arguments, int stdinFd,
                           int stderrFd, int stdoutFd = -1);
// Writes everything it can to fd and closes it; a reader that went away only ends the writing.
// SIGPIPE is blocked in the calling thread, so the write fails with EPIPE instead of ending the
// program.
void feed(int fd, const std::string& input);

// Starts the program and returns at once with its process id. A thread of ours reaps it when
// it ends, so ended children never linger as zombies.
std::optional<int> detached(const std::string& program, const std::vector<std::string>& arguments);
// Runs the program to its end; its exit status, or nullopt when it could not be started or
// did not exit normally.
std::optional<int> run(const std::string& program, const std::vector<std::string>& arguments);
// The same, but a program still running after limit, or when stop is triggered, is ended (and
// reaped by a thread of ours) and the answer is nullopt.
std::optional<int> runWithin(const std::string& program, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit, std::stop_token stop);

} // namespace Spawn
