// TimeRecord conversions. A record that cannot stand for a real moment (fields out of range,
// ticks that overflow the second) is "not set" rather than some neighbouring time, so the
// extractor never stamps a file with a date that nobody stored.
#include "fs/times.h"

#include "fs/os.h"

namespace {

constexpr int32_t TICKS_PER_SECOND = 10000000;
constexpr int MONTH_DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int days_in_month(int year, int month) {
  return month == 2 && is_leap_year(year) ? 29 : MONTH_DAYS[month - 1];
}

// The calendar fields alone; the system calls accept some out-of-range days (Wine takes
// February 30th), so the check is ours.
bool fields_valid(const TimeRecord& r) {
  if (r.year < 1601 || r.year > 30827) return false;
  if (r.month < 1 || r.month > 12) return false;
  if (r.day < 1 || r.day > days_in_month(r.year, r.month)) return false;
  return r.hour >= 0 && r.hour < 24 && r.minute >= 0 && r.minute < 60 && r.second >= 0 &&
         r.second < 60;
}

void set_not_set(TimeRecord& r) {
  r.year = 0;
  r.month = r.day = r.hour = r.minute = r.second = 0;
  r.ticks = 0;
}

}  // namespace

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

void time_from_dos(TimeRecord& record, uint32_t dos_time) {
  record.second = (dos_time & 31) * 2;
  record.minute = (dos_time >> 5) & 63;
  record.hour = (dos_time >> 11) & 31;
  record.day = (dos_time >> 16) & 31;
  record.month = (dos_time >> 21) & 15;
  record.year = static_cast<int32_t>(dos_time >> 25) + 1980;
  record.ticks = 0;
  if (!fields_valid(record)) set_not_set(record);
}

uint32_t time_to_dos(const TimeRecord& record) {
  // Years the format cannot hold would wrap into another century; 0 reads back as "not set".
  if (record.year < 1980 || record.year > 2107) return 0;
  return static_cast<uint32_t>(record.year - 1980) << 25 | static_cast<uint32_t>(record.month) << 21 |
         static_cast<uint32_t>(record.day) << 16 | static_cast<uint32_t>(record.hour) << 11 |
         static_cast<uint32_t>(record.minute) << 5 | static_cast<uint32_t>(record.second) >> 1;
}

namespace {

// The calendar fields of a file time taken as it stands (already local, or UTC on purpose).
void record_from_clock(TimeRecord& record, uint64_t clock) {
  os::SystemTime fields;
  if (!os::file_time_to_system_time(clock, &fields)) {
    set_not_set(record);
    return;
  }
  record.year = fields.year;
  record.month = fields.month;
  record.day = fields.day;
  record.hour = fields.hour;
  record.minute = fields.minute;
  record.second = fields.second;
  record.weekday = fields.weekday;

  int yearday = record.day - 1;
  for (int m = 1; m < record.month; m++) yearday += MONTH_DAYS[m - 1];
  if (record.month > 2 && is_leap_year(record.year)) yearday++;
  record.yearday = yearday;

  // Everything below the second, the milliseconds included.
  fields.milliseconds = 0;
  uint64_t whole_seconds = 0;
  os::system_time_to_file_time(fields, &whole_seconds);
  record.ticks = static_cast<int32_t>(static_cast<uint32_t>(clock) - static_cast<uint32_t>(whole_seconds));
}

}  // namespace

void time_from_filetime(TimeRecord& record, uint64_t file_time) {
  uint64_t local = 0;
  // A zero file time is how the system says "no time".
  if (file_time == 0 || !os::file_time_to_local(file_time, &local)) {
    set_not_set(record);
    return;
  }
  record_from_clock(record, local);
}

void time_from_filetime_utc(TimeRecord& record, uint64_t file_time) {
  if (file_time == 0) {
    set_not_set(record);
    return;
  }
  record_from_clock(record, file_time);
}

uint64_t time_to_filetime(const TimeRecord& record) {
  if (!fields_valid(record) || record.ticks < 0 || record.ticks >= TICKS_PER_SECOND) return 0;
  os::SystemTime fields = {};
  fields.year = static_cast<uint16_t>(record.year);
  fields.month = static_cast<uint16_t>(record.month);
  fields.day = static_cast<uint16_t>(record.day);
  fields.hour = static_cast<uint16_t>(record.hour);
  fields.minute = static_cast<uint16_t>(record.minute);
  fields.second = static_cast<uint16_t>(record.second);
  uint64_t local = 0;
  if (!os::system_time_to_file_time(fields, &local)) return 0;
  local += static_cast<uint32_t>(record.ticks);
  uint64_t utc = 0;
  if (!os::local_to_file_time(local, &utc)) return 0;
  return utc;
}

uint64_t time_value(const TimeRecord& record) {
  return record.year == 0 ? 0 : time_to_filetime(record);
}

bool time_for_system(const TimeRecord* record, uint64_t* file_time) {
  if (!record || record->year == 0) return false;
  *file_time = time_to_filetime(*record);
  return *file_time != 0;
}

bool time_equal(const TimeRecord& a, const TimeRecord& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.ticks == b.ticks;
}

bool time_later(const TimeRecord& a, const TimeRecord& b) { return time_value(a) > time_value(b); }

bool time_not_earlier(const TimeRecord& a, const TimeRecord& b) {
  return time_later(a, b) || time_equal(a, b);
}
