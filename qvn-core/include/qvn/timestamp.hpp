// Times as the program writes them: UTC text "YYYY-MM-DDTHH:MM:SSZ", compared as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvn {

// A file time: 100-nanosecond ticks since 1601-01-01T00:00:00Z.
using FileTime = std::int64_t;

// Ticks between 1601-01-01 and 1970-01-01.
inline constexpr std::int64_t kFileTimeUnixEpoch = 116'444'736'000'000'000;

// That instant in UTC, e.g. "2025-06-01T08:30:00Z". Negative times fall before 1970; years
// after 9999 take more digits.
std::string format_utc_timestamp(std::int64_t unix_seconds);
// format_utc_timestamp of the current wall-clock time, fractions dropped.
std::string now_utc_timestamp();
// The text unchanged when it has the shape of an ISO 8601 date-time (19 to 40 ASCII bytes,
// four digits, '-' at 4 and 7, 'T' or ' ' at 10), else none.
std::optional<std::string> looks_like_timestamp(std::string_view text);

// Unix seconds of a file time, truncated toward zero (negative before 1970).
std::int64_t unix_seconds_from_file_time(FileTime ticks);
// The file time of a POSIX time (seconds and nanoseconds since 1970).
FileTime file_time_from_unix(std::int64_t seconds, std::int64_t nanoseconds);
// The current wall-clock time as a file time.
FileTime now_file_time();

}  // namespace qvn
