// PpmAllocator: the PPM model's memory, one heap cut into 12-byte units. A text area grows up
// from the start of the heap; contexts are cut from the top of the untouched middle area, state
// arrays from its bottom, and freed arrays go to 38 free lists by size class. Everything is
// addressed by 32-bit offsets from the heap start (0 = none), so the points where the model runs
// out of memory are the same on every build.
#pragma once

#include <stdint.h>
#include <string.h>

namespace ppm {

constexpr uint32_t UNIT_SIZE = 12;
constexpr uint32_t CLASS_COUNT = 38;
constexpr uint32_t MAX_UNITS = 128;
// Bytes the heap has past its last unit: an array of 257 six-byte states that starts at or
// below heap_end lies inside, so a reference needs checking only where it starts.
constexpr uint32_t TAIL_ROOM = 257 * 6;

// Units per size class: 1..4, 6..12 by 2, 15..24 by 3, 28..128 by 4.
struct ClassTables {
  uint8_t units_of[CLASS_COUNT];
  uint8_t class_of[MAX_UNITS + 1];  // smallest class holding n units, n = 1..128
};

constexpr ClassTables make_class_tables() {
  ClassTables t{};
  uint32_t units = 1;
  for (uint32_t k = 0; k < CLASS_COUNT; k++) {
    t.units_of[k] = static_cast<uint8_t>(units);
    units += k < 3 ? 1 : k < 7 ? 2 : k < 11 ? 3 : 4;
  }
  uint32_t k = 0;
  for (uint32_t n = 1; n <= MAX_UNITS; n++) {
    if (t.units_of[k] < n) k++;
    t.class_of[n] = static_cast<uint8_t>(k);
  }
  return t;
}

constexpr ClassTables CLASSES = make_class_tables();

inline uint32_t load16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, sizeof v);
  return v;
}
inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}
inline void store16(uint8_t* p, uint32_t v) {
  const uint16_t w = static_cast<uint16_t>(v);
  memcpy(p, &w, sizeof w);
}
inline void store32(uint8_t* p, uint32_t v) { memcpy(p, &v, sizeof v); }

}  // namespace ppm

class PpmAllocator {
 public:
  PpmAllocator() = default;
  ~PpmAllocator();
  PpmAllocator(const PpmAllocator&) = delete;
  PpmAllocator& operator=(const PpmAllocator&) = delete;

  // Makes a heap for size bytes, keeping the present one when the size is the same. Exhausted
  // memory is fatal.
  void start(uint32_t size);
  void free_heap();
  // Empties the heap for a fresh model: no free blocks, no text, all units untouched.
  void init();

  // Each returns the offset of the block, or 0 when memory is exhausted.
  uint32_t alloc_context() {
    if (hi_unit != lo_unit) return hi_unit -= ppm::UNIT_SIZE;
    if (free_head[0] != 0) return pop(0);
    return alloc_units_rare(0);
  }
  uint32_t alloc_units(uint32_t units) {
    const uint32_t k = ppm::CLASSES.class_of[units];
    if (free_head[k] != 0) return pop(k);
    const uint32_t bytes = bytes_of(k);
    if (hi_unit - lo_unit >= bytes) {
      const uint32_t block = lo_unit;
      lo_unit += bytes;
      return block;
    }
    return alloc_units_rare(k);
  }
  // Grows an array of units by one unit, moving it when its class changes.
  uint32_t expand_units(uint32_t old, uint32_t old_units);
  // Never fails; may move the array.
  uint32_t shrink_units(uint32_t old, uint32_t old_units, uint32_t new_units);
  void free_units(uint32_t block, uint32_t units) { push(block, ppm::CLASSES.class_of[units]); }

  uint8_t* heap = nullptr;
  uint32_t heap_size = 0;   // bytes asked for; 0: no heap
  uint32_t heap_end = 0;    // the last offset a context or a state array may have
  uint32_t text = 0;        // next free byte of the text area
  uint32_t units_start = 0; // lowest unit; moves down when the text room is borrowed from
  uint32_t lo_unit = 0;
  uint32_t hi_unit = 0;
  uint32_t free_head[ppm::CLASS_COUNT] = {};
  uint8_t glue_count = 0;
  uint32_t glue_runs = 0;    // for tests: merges since the heap was made
  uint32_t borrow_runs = 0;  // for tests: blocks taken from the text room

 private:
  static uint32_t bytes_of(uint32_t k) { return ppm::UNIT_SIZE * ppm::CLASSES.units_of[k]; }
  void push(uint32_t block, uint32_t k) {
    ppm::store32(heap + block, free_head[k]);
    free_head[k] = block;
  }
  // A link that does not lead to a whole block of the units area (which only a model written
  // over by a fault could leave) empties the list instead of being followed.
  uint32_t pop(uint32_t k) {
    const uint32_t block = free_head[k];
    const uint32_t next = ppm::load32(heap + block);
    free_head[k] = next == 0 || valid_block(next, k) ? next : 0;
    return block;
  }
  bool valid_block(uint32_t block, uint32_t k) const {
    return block >= units_start && block <= heap_size && bytes_of(k) <= heap_size - block;
  }
  void split_block(uint32_t block, uint32_t old_k, uint32_t new_k);
  uint32_t alloc_units_rare(uint32_t k);
  void glue();
};
