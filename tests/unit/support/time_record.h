// Builds a TimeRecord from its fields for tests.
#pragma once

#include "fs/times.h"

inline TimeRecord time_record(int year, int month, int day, int hour, int minute, int second,
                              int ticks = 0) {
  TimeRecord r = {};
  r.year = year;
  r.month = month;
  r.day = day;
  r.hour = hour;
  r.minute = minute;
  r.second = second;
  r.ticks = ticks;
  return r;
}
