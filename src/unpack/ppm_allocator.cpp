// PpmAllocator: heap, unit allocation, splitting and the merge of adjacent free blocks. The
// order of every list operation decides where memory later runs out, and so where the model
// restarts; encoder and decoder must agree on it to the unit.
#include "unpack/ppm_allocator.h"


#include "fs/error_reporter.h"
#include "fs/os.h"

using ppm::CLASSES;
using ppm::load16;
using ppm::load32;
using ppm::store16;
using ppm::store32;
using ppm::UNIT_SIZE;

namespace {

// A block taking part in a merge starts with this stamp, then its size in units; no live
// block starts with it (a context starts with its symbol count, a state array with a symbol
// and a frequency below 255).
constexpr uint32_t FREE_STAMP = 0xFFFF;
constexpr uint32_t MAX_MERGED_UNITS = 0xFFFF;

}  // namespace

PpmAllocator::~PpmAllocator() { free_heap(); }

void PpmAllocator::free_heap() {
  os::free_large(heap);
  heap = nullptr;
  heap_size = 0;
  heap_end = 0;
}

void PpmAllocator::start(uint32_t size) {
  if (heap != nullptr && size == heap_size) return;
  free_heap();
  // heap_end is the last whole unit's end: a context there still has its unit of the tail.
  heap_end = size / UNIT_SIZE * UNIT_SIZE;
  heap = static_cast<uint8_t*>(os::allocate_large(heap_end + ppm::TAIL_ROOM));
  if (heap == nullptr) report_memory_error();
  heap_size = size;
}

void PpmAllocator::init() {
  memset(free_head, 0, sizeof free_head);
  text = 0;
  const uint32_t units_bytes = heap_size / 8 / UNIT_SIZE * 7 * UNIT_SIZE;
  hi_unit = heap_size;
  units_start = lo_unit = heap_size - units_bytes;
  glue_count = 0;
}

uint32_t PpmAllocator::alloc_units_rare(uint32_t k) {
  if (glue_count == 0) {
    glue_count = 255;
    glue();
    if (free_head[k] != 0) return pop(k);
  }
  uint32_t j = k;
  for (;;) {
    if (++j == ppm::CLASS_COUNT) {
      glue_count--;
      const uint32_t bytes = bytes_of(k);
      if (units_start - text > bytes) {
        borrow_runs++;
        return units_start -= bytes;
      }
      return 0;
    }
    if (free_head[j] != 0) break;
  }
  const uint32_t block = pop(j);
  split_block(block, j, k);
  return block;
}

void PpmAllocator::split_block(uint32_t block, uint32_t old_k, uint32_t new_k) {
  uint32_t rest = CLASSES.units_of[old_k] - CLASSES.units_of[new_k];
  uint32_t piece = block + UNIT_SIZE * CLASSES.units_of[new_k];
  uint32_t j = CLASSES.class_of[rest];
  if (CLASSES.units_of[j] != rest) {
    j--;
    push(piece, j);
    piece += UNIT_SIZE * CLASSES.units_of[j];
    rest -= CLASSES.units_of[j];
    j = CLASSES.class_of[rest];
  }
  push(piece, j);
}

uint32_t PpmAllocator::expand_units(uint32_t old, uint32_t old_units) {
  const uint32_t k0 = CLASSES.class_of[old_units];
  if (k0 == CLASSES.class_of[old_units + 1]) return old;
  // The new block first: freeing the old one before would let it be handed straight back.
  const uint32_t block = alloc_units(old_units + 1);
  if (block == 0) return 0;
  memcpy(heap + block, heap + old, UNIT_SIZE * old_units);
  push(old, k0);
  return block;
}

uint32_t PpmAllocator::shrink_units(uint32_t old, uint32_t old_units, uint32_t new_units) {
  const uint32_t k0 = CLASSES.class_of[old_units];
  const uint32_t k1 = CLASSES.class_of[new_units];
  if (k0 == k1) return old;
  if (free_head[k1] != 0) {
    const uint32_t block = pop(k1);
    memcpy(heap + block, heap + old, UNIT_SIZE * new_units);
    push(old, k0);
    return block;
  }
  split_block(old, k0, k1);
  return old;
}

// Collects every free block into one list (newest in front), joins each with the free blocks
// that directly follow it, and files the results again, cut into classes.
void PpmAllocator::glue() {
  glue_runs++;
  // Stale stamps of the untouched middle area must not join a block that ends at lo_unit.
  if (lo_unit != hi_unit) heap[lo_unit] = 0;

  // The merge list is doubly linked through bytes 4..11 of each block; offset 0 is its head.
  // Links are only followed inside the units area, and no walk takes more steps than blocks
  // were collected: a heap written over by a fault can spoil the merge but not leave the heap.
  uint32_t head_next = 0;
  uint32_t head_prev = 0;
  const uint32_t last_unit = heap_size - UNIT_SIZE;
  auto link = [&](uint32_t v) { return v >= units_start && v <= last_unit ? v : 0; };
  auto next_of = [&](uint32_t b) { return b == 0 ? head_next : link(load32(heap + b + 4)); };
  auto prev_of = [&](uint32_t b) { return b == 0 ? head_prev : link(load32(heap + b + 8)); };
  auto set_next = [&](uint32_t b, uint32_t v) {
    if (b == 0) head_next = v;
    else store32(heap + b + 4, v);
  };
  auto set_prev = [&](uint32_t b, uint32_t v) {
    if (b == 0) head_prev = v;
    else store32(heap + b + 8, v);
  };
  auto unlink = [&](uint32_t b) {
    const uint32_t next = next_of(b);
    const uint32_t prev = prev_of(b);
    set_next(prev, next);
    set_prev(next, prev);
  };
  auto size_of = [&](uint32_t b) { return load16(heap + b + 2); };

  uint32_t collected = 0;
  for (uint32_t k = 0; k < ppm::CLASS_COUNT; k++) {
    while (free_head[k] != 0) {
      const uint32_t b = pop(k);
      set_next(b, head_next);
      set_prev(b, 0);
      set_prev(head_next, b);
      head_next = b;
      store16(heap + b, FREE_STAMP);
      store16(heap + b + 2, CLASSES.units_of[k]);
      collected++;
    }
  }

  uint32_t steps = 0;
  for (uint32_t b = head_next; b != 0 && steps < collected; b = next_of(b), steps++) {
    for (;;) {
      const uint32_t follower = b + UNIT_SIZE * size_of(b);
      if (follower > last_unit || load16(heap + follower) != FREE_STAMP) break;
      const uint32_t joined = size_of(b) + size_of(follower);
      if (joined > MAX_MERGED_UNITS || joined * UNIT_SIZE > heap_size - b) break;
      unlink(follower);
      store16(heap + b + 2, joined);
      if (++steps >= collected) break;
    }
  }

  for (uint32_t refiled = 0; head_next != 0 && refiled < collected; refiled++) {
    uint32_t b = head_next;
    unlink(b);
    uint32_t n = size_of(b);
    while (n > ppm::MAX_UNITS) {
      push(b, ppm::CLASS_COUNT - 1);
      b += UNIT_SIZE * ppm::MAX_UNITS;
      n -= ppm::MAX_UNITS;
    }
    uint32_t k = CLASSES.class_of[n];
    if (CLASSES.units_of[k] != n) {
      k--;
      const uint32_t rest = n - CLASSES.units_of[k];
      push(b + UNIT_SIZE * CLASSES.units_of[k], rest - 1);
    }
    push(b, k);
  }
}
