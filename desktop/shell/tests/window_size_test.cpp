#include "window_size.hpp"

#include <gtest/gtest.h>

namespace qvn::shell {
namespace {

// The window's own sizes, against work areas from a large monitor down to one below the minimum.
TEST(WindowOpeningSize, PrescribedWhereItFitsElseTheWorkAreaButNeverBelowTheMinimum) {
  const WindowSize prescribed{kWindowWidth, kWindowHeight};
  const WindowSize minimum{kMinWidth, kMinHeight};
  ASSERT_EQ(prescribed, (WindowSize{1480, 940}));
  ASSERT_EQ(minimum, (WindowSize{1080, 680}));
  const struct {
    WindowSize work_area;
    WindowSize opens;
  } cases[] = {
      {{1920, 1200}, {1480, 940}},
      {{3840, 2160}, {1480, 940}},
      {{1480, 940}, {1480, 940}},  // exactly the prescribed size
      {{1479, 940}, {1479, 940}},
      {{1480, 939}, {1480, 939}},
      {{1366, 736}, {1366, 736}},  // 1366 x 768 less a panel
      {{1280, 692}, {1280, 692}},
      {{2560, 800}, {1480, 800}},   // wide and short: only the height gives way
      {{1200, 1600}, {1200, 940}},  // a monitor turned upright
      {{1080, 680}, {1080, 680}},   // exactly the minimum
      {{1024, 600}, {1080, 680}},   // smaller than the minimum
      {{800, 1200}, {1080, 940}},
      {{1600, 600}, {1480, 680}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(opening_size(prescribed, minimum, c.work_area), c.opens)
        << c.work_area.width << " x " << c.work_area.height;
  }
}

}  // namespace
}  // namespace qvn::shell
