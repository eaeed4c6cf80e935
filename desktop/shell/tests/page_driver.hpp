// Drives the shell's page from a test on the GTK main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>

#include "qvn/result.hpp"

namespace qvn::shell::testing {

// Turns the main loop until `done` holds or `timeout_ms` passes; whether it held.
bool pump_until(const std::function<bool()>& done, int timeout_ms = 10000);

// Turns the main loop for `ms` milliseconds.
void pump_for(int ms);

// Runs `body` as an async function in the page with the text arguments `args` and returns its
// result as JSON ("null" for undefined), or the page's error message.
Result<std::string> run_js(WebKitWebView* view, const std::string& body,
                           const std::map<std::string, std::string>& args = {});

}  // namespace qvn::shell::testing
