// Timing helpers of the shell's benchmarks: milliseconds since a moment, and the longest stall
// of the GTK main loop while a step runs.
#pragma once

#include <glib.h>

#include <chrono>

namespace qvn::shell::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Longest gap between two turns of the main loop while it runs.
struct StallMeter {
  Clock::time_point last = Clock::now();
  double worst_ms = 0;
  guint source = 0;
  void start() {
    last = Clock::now();
    worst_ms = 0;
    source = g_timeout_add(
        1,
        [](gpointer p) -> gboolean {
          auto* m = static_cast<StallMeter*>(p);
          const double gap = ms_since(m->last);
          if (gap > m->worst_ms) m->worst_ms = gap;
          m->last = Clock::now();
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  void stop() { g_source_remove(source); }
};

}  // namespace qvn::shell::bench
