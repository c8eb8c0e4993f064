// The archive marker, kept in two pieces so that the module's image never holds all seven bytes
// in a row: the marker search scans the module's own file and would stop at a stored copy.
#include "archive/block_headers.h"

const uint8_t marker_tail[MARKER_SIZE - 1] = {'u', 'b', '!', 0x1A, 0x07, 0x00};

bool is_marker(const uint8_t* bytes) {
  if (bytes[0] != MARKER_HEAD) return false;
  // Compared byte by byte through a volatile read, so that the compiler cannot fold the two
  // pieces into one constant of seven bytes.
  const volatile uint8_t* tail = marker_tail;
  for (int i = 0; i < MARKER_SIZE - 1; i++) {
    if (bytes[i + 1] != tail[i]) return false;
  }
  return true;
}
