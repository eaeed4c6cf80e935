// Starting outside programs (the code editor, the file manager) without a shell: an absolute
// program path and an argument vector, the application's environment, working folder and
// standard streams, and no other descriptor of the application. Every child is reaped.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "qvn/result.hpp"

namespace qvn::app {

// Starts `program` with `args` (after the program name) and returns at once; a waiter thread
// reaps the child when it ends. Fails with the system's error text when it cannot be started.
Result<Ok> start_program(const std::filesystem::path& program,
                         const std::vector<std::string>& args);

// Runs `program` with `args`, its standard output and error sent to /dev/null, and waits at most
// `timeout` for it to end (it is killed then). Returns its exit status (128 + signal when it was
// killed by one), or the system's error text when it cannot be started.
Result<int> run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                        std::chrono::milliseconds timeout);

// How the commands start programs, and where they find the desktop's own helpers. Tests point
// these at programs of their own.
struct Launcher {
  std::function<Result<Ok>(const std::filesystem::path&, const std::vector<std::string>&)> start =
      start_program;
  std::function<Result<int>(const std::filesystem::path&, const std::vector<std::string>&,
                            std::chrono::milliseconds)>
      run = run_program;
  std::filesystem::path gdbus = "/usr/bin/gdbus";
  std::filesystem::path xdg_open = "/usr/bin/xdg-open";
};

}  // namespace qvn::app
