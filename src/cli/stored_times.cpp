// Stored times: the switches, SOURCE_DATE_EPOCH and the choice of times per entry.
#include "cli/stored_times.h"

#include "cli/arguments.h"
#include "cli/commands.h"
#include "fs/os.h"
#include "fs/times.h"
#include "pack/archive_writer.h"
#include "pack/file_collector.h"

namespace {

constexpr uint64_t UNIX_EPOCH_FILE_TIME = 116444736000000000ull;  // 1970-01-01 in file time
constexpr uint64_t FILE_TIME_PER_SECOND = 10000000;
// Far beyond any time an archive holds (the year 2200), so the file time cannot overflow.
constexpr uint64_t LARGEST_SECONDS = 7258118400ull;

// Decimal Unix seconds to a file time; false for anything but digits or a value out of range.
template <class Char>
bool seconds_to_file_time(const Char* text, uint64_t* file_time) {
  uint64_t seconds = 0;
  if (*text == 0) return false;
  for (; *text != 0; text++) {
    if (*text < '0' || *text > '9') return false;
    seconds = seconds * 10 + static_cast<uint64_t>(*text - '0');
    if (seconds > LARGEST_SECONDS) return false;
  }
  *file_time = UNIX_EPOCH_FILE_TIME + seconds * FILE_TIME_PER_SECOND;
  return true;
}

}  // namespace

bool read_source_date_epoch(TimeSettings& settings) {
  char value[32];
  const uint32_t length = os::get_environment_variable("SOURCE_DATE_EPOCH", value, sizeof value);
  if (length == 0) return true;
  if (length >= sizeof value || !seconds_to_file_time(value, &settings.clamp_time)) {
    print_error("SOURCE_DATE_EPOCH must be a number of seconds since 1970");
    return false;
  }
  settings.clamp = true;
  return true;
}

int take_time_switch(const char16_t* arg, TimeSettings& settings) {
  if (is_switch(arg, "--all-times")) {
    settings.all_times = true;
    return 1;
  }
  const char16_t prefix[] = u"--mtime=";
  for (int i = 0; prefix[i] != 0; i++) {
    if (arg[i] != prefix[i]) return 0;
  }
  if (!seconds_to_file_time(arg + 8, &settings.fixed_time)) {
    print_error_name("bad time (--mtime=SECONDS, seconds since 1970): ", arg);
    return -1;
  }
  settings.fixed = true;
  return 1;
}

void set_entry_times(const TimeSettings& settings, const CollectedItem& item, EntryInfo& info) {
  uint64_t times[3] = {settings.fixed ? settings.fixed_time : item.file_mtime, item.file_ctime, item.file_atime};
  TimeRecord* records[3] = {&info.mtime, &info.ctime, &info.atime};
  const int count = settings.all_times ? 3 : 1;
  for (int i = 0; i < count; i++) {
    if (settings.clamp && times[i] > settings.clamp_time) times[i] = settings.clamp_time;
    if (settings.utc()) time_from_filetime_utc(*records[i], times[i]);
    else time_from_filetime(*records[i], times[i]);
  }
}
