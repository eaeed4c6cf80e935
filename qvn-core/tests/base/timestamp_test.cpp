/*
 * Checks UTC timestamp formatting at calendar edges, conversion between Unix seconds and file-time
 * ticks, and the looks_like_timestamp shape test, which returns the accepted text unchanged.
 */
#include "qvn/timestamp.hpp"

#include <gtest/gtest.h>

namespace qvn {
namespace {

// Years keep at least four digits and grow to five after 9999. Before year 0 they take a minus
// sign with three digits, as the last case expects.
TEST(FormatUtcTimestamp, CalendarEdges) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {86'399, "1970-01-01T23:59:59Z"},
      {951'782'400, "2000-02-29T00:00:00Z"},
      {4'102'444'800, "2100-01-01T00:00:00Z"},
      {253'402'300'799, "9999-12-31T23:59:59Z"},
      {253'402'300'800, "10000-01-01T00:00:00Z"},
      {-62'135'596'800, "0001-01-01T00:00:00Z"},
      {-62'135'596'801, "0000-12-31T23:59:59Z"},
      {-62'167'219'201, "-001-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_utc_timestamp(c.seconds), c.text) << c.seconds;
  }
}

TEST(FileTime, ConversionsAround1970AreDistinct) {
  // One tick before the epoch truncates toward zero; a whole second before is -1.
  EXPECT_EQ(unix_seconds_from_file_time(kFileTimeUnixEpoch), 0);
  EXPECT_EQ(unix_seconds_from_file_time(kFileTimeUnixEpoch - 1), 0);
  EXPECT_EQ(unix_seconds_from_file_time(kFileTimeUnixEpoch - 10'000'000), -1);
  EXPECT_EQ(unix_seconds_from_file_time(kFileTimeUnixEpoch + 15'000'000), 1);
  EXPECT_EQ(file_time_from_unix(1, 500), kFileTimeUnixEpoch + 10'000'005);
  // For four-digit years the text has the fixed 20-byte form YYYY-MM-DDTHH:MM:SSZ.
  EXPECT_EQ(now_utc_timestamp().size(), 20u);
}

// Only the shape is checked, not the calendar, so month 13 passes. A space may stand for T, and
// fractions and offsets are allowed. A 41-byte text is too long, and a trailing non-ASCII byte
// fails.
TEST(LooksLikeTimestamp, Shapes) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"2025-06-01T08:30:00Z", true},
      {"2025-06-01 08:30:00", true},
      {"2025-06-01T08:30:00.123456+02:00", true},
      {"2025-13-99T99:99:99+05:00", true},
      {"2025-06-01", false},
      {"2025/06/01T08:30:00", false},
      {"20a5-06-01T08:30:00", false},
      {"2025-06-01T08:30:00.12345678901234567890Z", false},  // 41 bytes
      {"2025-06-01T08:30:00\xc2\xa0", false},
  };
  for (const auto& c : cases) {
    auto got = looks_like_timestamp(c.text);
    EXPECT_EQ(got.has_value(), c.ok) << c.text;
    if (got) {
      EXPECT_EQ(*got, c.text);
    }
  }
}

}  // namespace
}  // namespace qvn
