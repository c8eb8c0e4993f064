// Clock and file times on POSIX. File times count 100 ns from 1601-01-01 UTC; the calendar is
// proleptic Gregorian, and local time follows the process's TZ at the moment being converted.
#include <time.h>

#include "fs/os.h"

namespace os {

namespace {

constexpr uint64_t TICKS_PER_SECOND = 10000000;
constexpr uint64_t TICKS_PER_DAY = TICKS_PER_SECOND * 86400;
constexpr int64_t UNIX_EPOCH_SECONDS = 11644473600LL;
constexpr int64_t DAYS_1601_TO_1970 = 134774;
constexpr uint64_t LARGEST_FILE_TIME = 0x7FFFFFFFFFFFFFFFULL;

bool leap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int month_days(int64_t year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a date, and back (Hinnant's civil-calendar algorithms).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t* year, unsigned* month, unsigned* day) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int64_t>(yoe) + era * 400 + (*month <= 2);
}

// Seconds east of UTC that local time is at the UTC moment t.
bool local_offset_at(int64_t t, int64_t* offset) {
  time_t when = static_cast<time_t>(t);
  struct tm fields;
  if (!localtime_r(&when, &fields)) return false;
  *offset = fields.tm_gmtoff;
  return true;
}

}  // namespace

uint32_t tick_count() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000);
}

bool file_time_to_local(uint64_t utc, uint64_t* local) {
  if (utc > LARGEST_FILE_TIME) return false;
  int64_t offset;
  if (!local_offset_at(static_cast<int64_t>(utc / TICKS_PER_SECOND) - UNIX_EPOCH_SECONDS, &offset)) return false;
  int64_t result = static_cast<int64_t>(utc) + offset * static_cast<int64_t>(TICKS_PER_SECOND);
  if (result < 0) return false;
  *local = static_cast<uint64_t>(result);
  return true;
}

// The local time is read as UTC first; mktime then finds the moment that shows it locally
// (for a time that a clock change skips or repeats, one of its neighbours).
bool local_to_file_time(uint64_t local, uint64_t* utc) {
  if (local > LARGEST_FILE_TIME) return false;
  int64_t seconds = static_cast<int64_t>(local / TICKS_PER_SECOND) - UNIX_EPOCH_SECONDS;
  time_t as_utc = static_cast<time_t>(seconds);
  struct tm fields;
  if (!gmtime_r(&as_utc, &fields)) return false;
  fields.tm_isdst = -1;
  int64_t offset = 0;
  time_t moment = mktime(&fields);
  if (moment == static_cast<time_t>(-1)) {
    // mktime cannot tell a failure from the second before 1970; take the offset of that moment.
    if (!local_offset_at(seconds, &offset)) return false;
  } else {
    offset = seconds - static_cast<int64_t>(moment);
  }
  int64_t result = static_cast<int64_t>(local) - offset * static_cast<int64_t>(TICKS_PER_SECOND);
  if (result < 0) return false;
  *utc = static_cast<uint64_t>(result);
  return true;
}

bool file_time_to_system_time(uint64_t time, SystemTime* out) {
  if (time > LARGEST_FILE_TIME) return false;
  int64_t days = static_cast<int64_t>(time / TICKS_PER_DAY);
  uint64_t rest = time % TICKS_PER_DAY;
  int64_t year;
  unsigned month, day;
  civil_from_days(days - DAYS_1601_TO_1970, &year, &month, &day);
  out->year = static_cast<uint16_t>(year);
  out->month = static_cast<uint16_t>(month);
  out->day = static_cast<uint16_t>(day);
  out->weekday = static_cast<uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  out->hour = static_cast<uint16_t>(rest / (TICKS_PER_SECOND * 3600));
  out->minute = static_cast<uint16_t>(rest / (TICKS_PER_SECOND * 60) % 60);
  out->second = static_cast<uint16_t>(rest / TICKS_PER_SECOND % 60);
  out->milliseconds = static_cast<uint16_t>(rest / 10000 % 1000);
  return true;
}

bool system_time_to_file_time(const SystemTime& time, uint64_t* out) {
  if (time.year < 1601 || time.year > 30827 || time.month < 1 || time.month > 12 || time.day < 1 ||
      time.day > month_days(time.year, time.month) || time.hour > 23 || time.minute > 59 ||
      time.second > 59 || time.milliseconds > 999) {
    set_last_error(ERR_INVALID_PARAMETER);
    return false;
  }
  int64_t days = days_from_civil(time.year, time.month, time.day) + DAYS_1601_TO_1970;
  uint64_t seconds = static_cast<uint64_t>(days) * 86400 + time.hour * 3600u + time.minute * 60u + time.second;
  *out = seconds * TICKS_PER_SECOND + time.milliseconds * 10000u;
  return true;
}

}  // namespace os
