// The file name of the next volume of a set, in the numbered-part scheme ("setup.part1.exe",
// "setup.part2.zub", ...) or the old one ("setup.exe", "setup.z00", "setup.z01", ...).
#pragma once

// Turns name (a 1,024-byte buffer) into the name of the next volume. False, with name unchanged,
// when there is no next name: the result would not fit, or a numbered-part name has no digit.
bool next_volume_name(char* name, bool old_scheme);

// The last digit of the volume number in name: the last digit of the path, or a digit before it
// that follows the first "." of the file name with only letters in between ("part1of3"); the
// first character when name has no digit.
const char* volume_number_end(const char* name);
