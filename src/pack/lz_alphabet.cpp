// Slot lookups of the method-29 alphabets, built once from the decoder's slot tables.
#include "pack/lz_alphabet.h"

namespace {

LzSlotTables build_slot_tables() {
  LzSlotTables t = {};
  for (uint32_t s = 0; s < lz::LENGTH_SLOTS; s++) {
    for (int v = lz::LENGTH_BASE[s]; v < lz::LENGTH_BASE[s] + (1 << lz::LENGTH_BITS[s]); v++) {
      t.length_slot[v] = static_cast<uint8_t>(s);
    }
  }
  for (uint32_t s = 0; s < lz::SHORT_SLOTS; s++) {
    for (int v = lz::SHORT_BASE[s]; v < lz::SHORT_BASE[s] + (1 << lz::SHORT_BITS[s]); v++) {
      t.short_slot[v] = static_cast<uint8_t>(s);
    }
  }
  return t;
}

}  // namespace

const LzSlotTables& lz_slots() {
  static const LzSlotTables tables = build_slot_tables();
  return tables;
}
