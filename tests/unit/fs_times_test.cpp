// TimeRecord conversions and the calendar calls beneath them. The same cases run against the
// emulated calendar of the POSIX back end and against the Windows API under Wine.
#include <stdlib.h>
#include <time.h>

#include <string>

#include <gtest/gtest.h>

#include "support/time_record.h"
#include "fs/os.h"
#include "fs/times.h"

namespace {

uint32_t dos(int year, int month, int day, int hour, int minute, int second_halves) {
  return static_cast<uint32_t>(year - 1980) << 25 | static_cast<uint32_t>(month) << 21 |
         static_cast<uint32_t>(day) << 16 | static_cast<uint32_t>(hour) << 11 |
         static_cast<uint32_t>(minute) << 5 | static_cast<uint32_t>(second_halves);
}

std::string show(const TimeRecord& r) {
  char text[80];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d +%07d", r.year, r.month, r.day, r.hour,
           r.minute, r.second, r.ticks);
  return text;
}

TEST(FsTimes, DosTimeRoundTrip) {
  TimeRecord r = {};
  r.weekday = 5;
  r.yearday = 77;
  r.ticks = 99;
  // 0x2A4320A3 is dos(2001, 2, 3, 4, 5, 3). The preset ticks of 99 come back as zero because a DOS
  // value holds nothing finer than two seconds, while weekday and yearday keep what was set.
  time_from_dos(r, 0x2A4320A3);
  EXPECT_EQ(show(r), "2001-02-03 04:05:06 +0000000");
  EXPECT_EQ(r.weekday, 5);  // untouched
  EXPECT_EQ(r.yearday, 77);
  EXPECT_EQ(time_to_dos(r), 0x2A4320A3u);

  // Seconds are stored halved, so 7 becomes 3 halves and encodes the same as the 6 read back
  // above.
  r.second = 7;  // an odd second from an extended time cannot be kept
  EXPECT_EQ(time_to_dos(r), 0x2A4320A3u);

  struct Case {
    uint32_t value;
    const char* expected;
  };
  // These are the lowest and highest values the seven-bit year field can hold, plus a leap day. 29
  // halves reads back as 58 seconds, the latest second a DOS value reaches.
  const Case edges[] = {
      {dos(1980, 1, 1, 0, 0, 0), "1980-01-01 00:00:00 +0000000"},
      {dos(2107, 12, 31, 23, 59, 29), "2107-12-31 23:59:58 +0000000"},
      {dos(2000, 2, 29, 12, 0, 0), "2000-02-29 12:00:00 +0000000"},
  };
  for (const Case& c : edges) {
    time_from_dos(r, c.value);
    EXPECT_EQ(show(r), c.expected);
    EXPECT_EQ(time_to_dos(r), c.value);
  }
}

// Fields that no clock shows make the time "not set", never some neighbouring date.
TEST(FsTimes, InvalidDosFieldsGiveNoTime) {
  // Each value has either a field outside its clock range or a day its month lacks. 15, 31 and 63
  // are the largest values of the four-bit month, five-bit hour and six-bit minute fields.
  const uint32_t invalid[] = {
      0,                              // everything zero: month 0, day 0
      dos(2001, 0, 10, 1, 1, 1),      // month 0
      dos(2001, 13, 10, 1, 1, 1),     // month 13
      dos(2001, 15, 10, 1, 1, 1),     // month 15
      dos(2001, 5, 0, 1, 1, 1),       // day 0
      dos(2001, 2, 29, 1, 1, 1),      // not a leap year
      dos(2000, 2, 30, 1, 1, 1),
      dos(2001, 4, 31, 1, 1, 1),
      dos(2001, 5, 10, 24, 1, 1),     // hour 24
      dos(2001, 5, 10, 31, 1, 1),     // hour 31
      dos(2001, 5, 10, 1, 60, 1),     // minute 60
      dos(2001, 5, 10, 1, 63, 1),     // minute 63
      dos(2001, 5, 10, 1, 1, 30),     // second 60
      dos(2001, 5, 10, 1, 1, 31),     // second 62
  };
  for (uint32_t value : invalid) {
    SCOPED_TRACE(testing::Message() << std::hex << value);
    // Starting from a fully set record means any field that a failed decode left behind would show
    // in year or in time_value.
    TimeRecord r = time_record(1999, 9, 9, 9, 9, 9, 9);
    time_from_dos(r, value);
    EXPECT_EQ(r.year, 0);
    EXPECT_EQ(time_value(r), 0u);
  }
}

TEST(FsTimes, TimeToDosOfUnrepresentableYearsIsZero) {
  // A not-set record and years outside 1980 to 2107 have no DOS form and encode as zero, the same
  // value as "not set".
  EXPECT_EQ(time_to_dos(TimeRecord{}), 0u);
  EXPECT_EQ(time_to_dos(time_record(1979, 12, 31, 23, 59, 58)), 0u);
  EXPECT_EQ(time_to_dos(time_record(2108, 1, 1, 0, 0, 0)), 0u);
}

TEST(FsTimes, LeapYears) {
  // A century year is a leap year only when divisible by 400: 2000 is one, 1900 is not.
  EXPECT_TRUE(is_leap_year(2000));
  EXPECT_TRUE(is_leap_year(2004));
  EXPECT_FALSE(is_leap_year(1900));
  EXPECT_FALSE(is_leap_year(2007));
}

// Local noon on days far from any clock change, so the round trip holds in every time zone.
TEST(FsTimes, FileTimeRoundTripFillsWeekdayAndYearday) {
  // In these cases weekday is 0 for Sunday and yearday is 0 for January 1, so March 1 is day 59,
  // or 60 in the leap year 2008. The 1700 case lies outside the DOS range but within the file-time
  // range.
  struct Case {
    TimeRecord local;
    int weekday, yearday;
  };
  const Case cases[] = {
      {time_record(2007, 3, 1, 12, 0, 0), 4, 59},
      {time_record(2008, 3, 1, 12, 0, 0), 6, 60},
      {time_record(2008, 12, 31, 12, 30, 15, 1234567), 3, 365},
      {time_record(2001, 2, 3, 4, 5, 6), 6, 33},
      {time_record(1980, 1, 1, 12, 0, 0, 9999999), 2, 0},
      {time_record(2107, 7, 15, 12, 0, 59, 1), 5, 195},
      {time_record(1700, 1, 15, 12, 0, 0, 5000000), 5, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.local));
    uint64_t file_time = time_to_filetime(c.local);
    // Zero is the failure result, so the round trip means something only after a nonzero value.
    ASSERT_NE(file_time, 0u);
    TimeRecord back = {};
    time_from_filetime(back, file_time);
    EXPECT_EQ(show(back), show(c.local));
    EXPECT_EQ(back.weekday, c.weekday);
    EXPECT_EQ(back.yearday, c.yearday);
    EXPECT_TRUE(time_equal(back, c.local));
  }
}

// Ticks are counted in whole 100 ns units, milliseconds included.
TEST(FsTimes, FileTimeTicksKeepEverythingBelowTheSecond) {
  // One file-time unit is 100 ns and 10,000,000 units make a second. Every offset below that lands
  // in ticks and leaves seconds at 0.
  uint64_t base = time_to_filetime(time_record(2010, 1, 15, 12, 0, 0));
  ASSERT_NE(base, 0u);
  const int32_t ticks[] = {0, 1, 9999, 10000, 1234567, 9999999};
  for (int32_t t : ticks) {
    TimeRecord r = {};
    time_from_filetime(r, base + static_cast<uint64_t>(t));
    EXPECT_EQ(r.ticks, t);
    EXPECT_EQ(r.second, 0);
  }
  TimeRecord next = {};
  // Exactly one second past the base carries into the seconds field and clears ticks.
  time_from_filetime(next, base + 10000000);
  EXPECT_EQ(next.second, 1);
  EXPECT_EQ(next.ticks, 0);
}

TEST(FsTimes, RecordsThatCannotBeConvertedGiveZero) {
  // Ticks must lie in 0 to 9,999,999. 16777215, the largest 24-bit value, is still too big. 1600
  // falls before the 1601 start of file time.
  const TimeRecord invalid[] = {
      TimeRecord{},                                // not set
      time_record(2010, 1, 15, 12, 0, 0, 10000000),     // ticks overflow the second
      time_record(2010, 1, 15, 12, 0, 0, 16777215),     // the largest extended-time value
      time_record(2010, 1, 15, 12, 0, 0, -1),
      time_record(2010, 13, 15, 12, 0, 0),
      time_record(2010, 2, 29, 12, 0, 0),               // accepted by some systems' own calls
      time_record(2010, 2, 30, 12, 0, 0),
      time_record(2010, 1, 0, 12, 0, 0),
      time_record(2010, 1, 15, 24, 0, 0),
      time_record(2010, 1, 15, 12, 60, 0),
      time_record(2010, 1, 15, 12, 0, 60),
      time_record(1600, 12, 31, 12, 0, 0),
  };
  for (const TimeRecord& r : invalid) {
    SCOPED_TRACE(show(r));
    EXPECT_EQ(time_to_filetime(r), 0u);
    // The output is preset to a nonzero value, and only the false result is checked, not what is
    // left in it.
    uint64_t file_time = 7;
    EXPECT_FALSE(time_for_system(&r, &file_time));
  }
  // A null record and a null output pointer are refused as well.
  EXPECT_FALSE(time_for_system(nullptr, nullptr));
}

TEST(FsTimes, ZeroFileTimeIsNotSet) {
  TimeRecord r = time_record(2001, 1, 1, 1, 1, 1);
  // A file time of zero gives the not-set record, year 0, not a date in 1601.
  time_from_filetime(r, 0);
  EXPECT_EQ(r.year, 0);
}

TEST(FsTimes, Ordering) {
  TimeRecord a = time_record(2010, 6, 1, 12, 0, 0, 5);
  TimeRecord b = time_record(2010, 6, 1, 12, 0, 0, 6);
  TimeRecord none = {};
  // Ticks alone separate a from b. Equal times count as not earlier but never as later. Any set
  // time is later than the not-set record, and the not-set record is later than none.
  EXPECT_TRUE(time_later(b, a));
  EXPECT_FALSE(time_later(a, b));
  EXPECT_FALSE(time_later(a, a));
  EXPECT_TRUE(time_not_earlier(a, a));
  EXPECT_FALSE(time_not_earlier(a, b));
  EXPECT_TRUE(time_later(a, none));
  EXPECT_FALSE(time_later(none, a));
  EXPECT_FALSE(time_equal(a, b));
}

// The calendar beneath the records; both back ends must agree with the Windows API.
TEST(FsTimes, SystemCalendar) {
  // The field order is year, month, weekday, day, hour, minute, second, milliseconds.
  // 116444736000000000 is the Unix epoch counted in 100 ns units from 1601.
  struct Case {
    uint64_t file_time;
    os::SystemTime fields;
  };
  // 864000000000 units make one day, so the fourth case is five days past its base. Its extra
  // 123456789 units are 12 s 345 ms, with 6789 units below the millisecond. The last case is the
  // largest signed 64-bit value.
  const Case cases[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
      {116444736000000000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {126828411000000000ULL, {2002, 11, 3, 27, 3, 25, 0, 0}},
      {125911584000000000ULL + 5 * 864000000000ULL + 123456789ULL, {2000, 1, 4, 6, 0, 0, 12, 345}},
      {0x7FFFFFFFFFFFFFFFULL, {30828, 9, 4, 14, 2, 48, 5, 477}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_time);
    os::SystemTime got = {};
    ASSERT_TRUE(os::file_time_to_system_time(c.file_time, &got));
    EXPECT_EQ(got.year, c.fields.year);
    EXPECT_EQ(got.month, c.fields.month);
    EXPECT_EQ(got.weekday, c.fields.weekday);
    EXPECT_EQ(got.day, c.fields.day);
    EXPECT_EQ(got.hour, c.fields.hour);
    EXPECT_EQ(got.minute, c.fields.minute);
    EXPECT_EQ(got.second, c.fields.second);
    EXPECT_EQ(got.milliseconds, c.fields.milliseconds);
    // Year 30828 decodes, but converting back is checked only up to year 30827.
    if (got.year > 30827) continue;  // readable, but beyond what can be written back
    uint64_t back = 0;
    ASSERT_TRUE(os::system_time_to_file_time(got, &back));
    // Going back loses whatever lies below a millisecond, which is 10000 units, so 123456789 extra
    // units return as 123450000.
    EXPECT_EQ(back, c.file_time - c.file_time % 10000);
  }
  os::SystemTime result;
  // A file time with the top bit set is refused, and so is a year before 1601 on the way back.
  EXPECT_FALSE(os::file_time_to_system_time(0x8000000000000000ULL, &result));
  uint64_t file_time;
  EXPECT_FALSE(os::system_time_to_file_time({1600, 12, 0, 31, 0, 0, 0, 0}, &file_time));
}

#ifndef _WIN32
// The emulation follows the process's time zone and the offset in force at the converted moment.
TEST(FsTimes, LocalTimeFollowsTheZoneOnPosix) {
  // setenv and tzset change the zone for the whole process, so the earlier TZ is saved here and
  // restored at the end.
  const char* saved = getenv("TZ");
  std::string saved_value = saved ? saved : "";
  // This zone is five hours behind UTC in winter and four in summer, with summer time from the
  // second Sunday of March to the first Sunday of November.
  setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  tzset();

  TimeRecord summer = time_record(2007, 7, 4, 12, 0, 0);
  TimeRecord winter = time_record(2007, 1, 15, 12, 0, 0);
  // Local noon becomes 16:00 UTC in July, under summer time, and 17:00 UTC in January.
  os::SystemTime utc_summer = {2007, 7, 0, 4, 16, 0, 0, 0};
  os::SystemTime utc_winter = {2007, 1, 0, 15, 17, 0, 0, 0};
  uint64_t expected_summer = 0, expected_winter = 0;
  ASSERT_TRUE(os::system_time_to_file_time(utc_summer, &expected_summer));
  ASSERT_TRUE(os::system_time_to_file_time(utc_winter, &expected_winter));
  EXPECT_EQ(time_to_filetime(summer), expected_summer);
  EXPECT_EQ(time_to_filetime(winter), expected_winter);
  TimeRecord back = {};
  time_from_filetime(back, expected_summer);
  EXPECT_EQ(show(back), show(summer));

  // TZ is put back only if it was set before; otherwise it is removed again.
  if (saved) {
    setenv("TZ", saved_value.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}
#endif

}  // namespace
