// The file names of a volume set as zub writes it: the first one made from the archive name
// given, every later one by next_volume_name from the one before, exactly as a reader finds it.
#pragma once

// Digits of the volume number in a numbered-part set of count volumes: part1..part9, and
// part01..part12 for twelve, so that the names sort in order.
int volume_number_digits(int count);

// The first volume's name into out (NAME_SIZE bytes). Old scheme: archive as it is. Numbered-part
// scheme: ".part" and the number 1 in digits places before the extension, ".zub" when there is
// none: "set.zub" -> "set.part1.zub", "setup.exe" -> "setup.part01.exe", "set" -> "set.part1.zub";
// a ".partN" that the name already ends in is renumbered, not doubled. False when it does not fit.
bool first_volume_name(const char* archive, bool old_scheme, int digits, char* out);

// Whether the name of the number-th volume (1 for the first) is what next_volume_name makes of
// the one before it: not so when the extension holds digits, which would be counted instead.
bool numbered_names_follow(const char* first, int digits);

// A name beside archive that no file has yet, for the whole archive before it is cut into
// volumes: "<archive>.tmp", else "<archive>.1.tmp" and so on. False when none can be had.
bool volume_work_name(const char* archive, char* out);
