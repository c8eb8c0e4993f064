// match_entry: mode 4 of match_name over the mask list, first match wins.
#include "extract/match_entry.h"

#include <string.h>

#include "fs/masks.h"
#include "fs/strings.h"
#include "fs/text_list.h"

namespace {
constexpr int MATCH_MODE_EXTRACT = 4;
}

int match_entry(TextList& masks, const char* name, const char16_t* wide, bool* exact) {
  if (strlen(name) >= static_cast<size_t>(NAME_SIZE)) return 0;
  if (wide != nullptr && wide_length(wide) >= static_cast<size_t>(NAME_SIZE)) return 0;
  // The list keeps its own read position; without the rewind, a walk left unfinished by an earlier
  // call would skip the first masks.
  masks.rewind();
  const char* mask;
  // Counting from 1 leaves 0 for no match: a name matched first by the third mask gives 3.
  for (int index = 1; masks.next(&mask, nullptr); index++) {
    if (match_name(mask, name, MATCH_MODE_EXTRACT, false)) {
      if (exact != nullptr) *exact = compare_nocase(mask, name) == 0;
      return index;
    }
  }
  return 0;
}
