// The size the window opens at, from the work area of the monitor it opens on.
#pragma once

#include <algorithm>

namespace qvn::shell {

// The window's prescribed size and its minimum, in pixels.
inline constexpr int kWindowWidth = 1480;
inline constexpr int kWindowHeight = 940;
inline constexpr int kMinWidth = 1080;
inline constexpr int kMinHeight = 680;

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The prescribed size where the work area (the monitor without its panels and docks) holds it,
// else in each direction the most the work area holds, never below the window's minimum: a
// screen smaller than the minimum gets the minimum. A window manager that draws a frame around
// the window keeps the framed window on screen itself; without one, nothing else would.
constexpr WindowSize opening_size(WindowSize prescribed, WindowSize minimum, WindowSize work_area) {
  return {std::max(minimum.width, std::min(prescribed.width, work_area.width)),
          std::max(minimum.height, std::min(prescribed.height, work_area.height))};
}

}  // namespace qvn::shell
