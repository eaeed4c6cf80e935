/*
 * Converts between file-time ticks and Unix seconds, formats seconds as UTC text, and checks
 * loosely whether text looks like a timestamp. now_utc_timestamp chains the pieces: the wall clock
 * is read into ticks, the ticks become whole Unix seconds, and the seconds become a date and time.
 * Negative values are handled throughout, so instants before 1970 format correctly.
 */
#include "qvn/timestamp.hpp"

#include <time.h>

#include <cstdio>

namespace qvn {
namespace {

// Floor division and non-negative remainder for a positive divisor.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // C++ division truncates toward zero, so a negative dividend with a remainder needs one step
  // down. For example, floor_div(-1, 86'400) gives -1, not 0, and second_of_day then comes out as
  // 86'399, which is 23:59:59 of the day before.
  if ((a % b) != 0 && (a < 0)) --q;
  return q;
}

}  // namespace

std::string format_utc_timestamp(std::int64_t seconds) {
  const std::int64_t days = floor_div(seconds, 86'400);
  const std::int64_t second_of_day = seconds - days * 86'400;

  // Civil date from a day count, years starting on 1 March so the leap day ends the year.
  const std::int64_t z = days + 719'468;
  // An era is 400 years, 146'097 days. Worked example: seconds 0 gives z 719'468, era 4, doe
  // 135'080, yoe 369, doy 306, mp 10, day 1 and month 1. The year is 1969 until the January
  // correction makes it 1970-01-01.
  const std::int64_t era = floor_div(z, 146'097);
  const std::int64_t doe = z - era * 146'097;
  // This takes out one leap day per 4 years (1'460 days), adds one back per century (36'524) and
  // takes out the last day of the 400-year cycle (146'096).
  const std::int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  std::int64_t year = yoe + 400 * era;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so 10 and 11 are January and February. Those months belong to the
  // next civil year, which the following line applies.
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) ++year;

  // The buffer has room for the widest output, even a year with nineteen digits.
  char buf[96];
  std::snprintf(
      buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(year),
      static_cast<int>(month), static_cast<int>(day), static_cast<int>(second_of_day / 3'600),
      static_cast<int>((second_of_day % 3'600) / 60), static_cast<int>(second_of_day % 60));
  return buf;
}

std::int64_t unix_seconds_from_file_time(FileTime ticks) {
  // Truncation toward zero, as C++ integer division does.
  return (ticks - kFileTimeUnixEpoch) / 10'000'000;
}

FileTime file_time_from_unix(std::int64_t seconds, std::int64_t nanoseconds) {
  // Nanoseconds below 100 are dropped. For example, seconds 1 and nanoseconds 250 give the epoch
  // plus 10'000'002 ticks.
  return kFileTimeUnixEpoch + seconds * 10'000'000 + nanoseconds / 100;
}

FileTime now_file_time() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return file_time_from_unix(ts.tv_sec, ts.tv_nsec);
}

std::string now_utc_timestamp() {
  return format_utc_timestamp(unix_seconds_from_file_time(now_file_time()));
}

std::optional<std::string> looks_like_timestamp(std::string_view text) {
  // The length check comes first so that indexes 4, 7 and 10 are in range. Month, day and time
  // digits are not checked; the text is returned unchanged when it passes.
  if (text.size() < 19 || text.size() > 40) return std::nullopt;
  if (text[4] != '-' || text[7] != '-') return std::nullopt;
  if (text[10] != 'T' && text[10] != ' ') return std::nullopt;
  for (int i = 0; i < 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  for (unsigned char c : text) {
    if (c >= 128) return std::nullopt;
  }
  return std::string(text);
}

}  // namespace qvn
