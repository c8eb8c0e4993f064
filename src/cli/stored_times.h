// Which times zub a stores for an entry, and how. By default only the modification time, so
// that the same tree gives the same archive whatever its files' access and change times (and
// no archive tells when its files were last opened); --all-times adds creation and access
// times. SOURCE_DATE_EPOCH (Unix seconds, the reproducible-builds convention) clamps every
// stored time later than it, and --mtime=SECONDS stores that one modification time for every
// entry. With either, times are stored as UTC clock times, as the time zone of the machine
// that builds the archive must not change its bytes.
#pragma once

#include <stdint.h>

struct CollectedItem;
struct EntryInfo;

struct TimeSettings {
  bool all_times = false;  // --all-times
  bool clamp = false;      // SOURCE_DATE_EPOCH is set
  uint64_t clamp_time = 0;  // as a file time (UTC, 100 ns from 1601)
  bool fixed = false;      // --mtime=SECONDS
  uint64_t fixed_time = 0;
  bool utc() const { return clamp || fixed; }
};

// Reads SOURCE_DATE_EPOCH. False (after an error message) when it is set but not a number of
// seconds.
bool read_source_date_epoch(TimeSettings& settings);
// 1 when arg is --all-times or --mtime=SECONDS and was taken, -1 when --mtime has a bad value
// (an error was printed), 0 for any other argument.
int take_time_switch(const char16_t* arg, TimeSettings& settings);
// The times of item as stored under settings.
void set_entry_times(const TimeSettings& settings, const CollectedItem& item, EntryInfo& info);
