/*
 * Parses and holds the --stream switches. add splits each value into three zero-terminated texts
 * in one wide buffer, records three offsets per switch into it and a used flag; is_for matches an
 * entry name against a switch's FILE and sets that flag.
 */
#include "pack/stream_switches.h"

#include "fs/paths.h"
#include "fs/strings.h"

bool StreamSwitches::add(const char16_t* value) {
  const char16_t* colon = value;
  while (*colon != 0 && *colon != ':') colon++;
  if (*colon == 0 || colon == value) return false;
  const char16_t* equals = colon + 1;
  while (*equals != 0 && *equals != '=') equals++;
  // equals[1] == 0 rejects an empty SOURCE; equals == colon + 1 rejects an empty NAME.
  if (*equals == 0 || equals == colon + 1 || equals[1] == 0) return false;

  const char16_t zero = 0;
  // Offsets rather than pointers, since texts_ may move as it grows. For "a.txt:s=b" the three
  // texts are "a.txt", ":s" and "b".
  offsets_.push_back(static_cast<uint32_t>(texts_.length()));
  texts_.append(value, static_cast<size_t>(colon - value));
  texts_.push_back(zero);
  offsets_.push_back(static_cast<uint32_t>(texts_.length()));
  // The second text starts at the colon itself, so it is the ":NAME" form stream_name returns.
  texts_.append(colon, static_cast<size_t>(equals - colon));
  texts_.push_back(zero);
  offsets_.push_back(static_cast<uint32_t>(texts_.length()));
  const char16_t* source = equals + 1;
  texts_.append(source, wide_length(source));
  texts_.push_back(zero);
  used_.push_back(0);
  return true;
}

bool StreamSwitches::is_for(size_t index, const char16_t* entry_name) {
  const char16_t* file = text(index, 0);
  for (; *file != 0 && *entry_name != 0; file++, entry_name++) {
    const bool same = *file == *entry_name || (is_separator(*file) && is_separator(*entry_name));
    if (!same) return false;
  }
  // Both names must end together; a prefix match is not a match.
  if (*file != 0 || *entry_name != 0) return false;
  used_.data()[index] = 1;
  return true;
}
