// TimeRecord, the broken-down local time that headers, listings and the extractor exchange,
// and its conversions to and from MS-DOS time and the system's file time (UTC, 100 ns).
#pragma once

#include <stdint.h>

struct TimeRecord {
  int32_t year;  // 0: not set
  int32_t month, day, hour, minute, second;
  int32_t weekday;
  int32_t ticks;    // 100 ns units below the second
  int32_t yearday;  // from 0; filled only by time_from_filetime
};

void time_from_dos(TimeRecord& record, uint32_t dos_time);
uint32_t time_to_dos(const TimeRecord& record);
void time_from_filetime(TimeRecord& record, uint64_t file_time);
// The record of the UTC clock instead of the local one: times that must not depend on the
// time zone of the machine that stores them.
void time_from_filetime_utc(TimeRecord& record, uint64_t file_time);
// 0 when the record cannot be converted (fields out of range).
uint64_t time_to_filetime(const TimeRecord& record);
uint64_t time_value(const TimeRecord& record);
// The file time to hand to the system for an optional record; false when the record is absent,
// not set or cannot be converted, so that the time is left as it is.
bool time_for_system(const TimeRecord* record, uint64_t* file_time);
bool time_equal(const TimeRecord& a, const TimeRecord& b);
bool time_later(const TimeRecord& a, const TimeRecord& b);
bool time_not_earlier(const TimeRecord& a, const TimeRecord& b);
bool is_leap_year(int year);
