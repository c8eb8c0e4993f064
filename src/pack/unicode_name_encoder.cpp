// Compact Unicode name encoding. For a fixed high byte the cheapest operation sequence is a
// shortest path over (position, free slots in the current flag byte): every operation costs its
// operand bytes, plus one flag byte when it opens a new group of four.
#include "pack/unicode_name_encoder.h"

namespace {

enum Operation : uint8_t { OP_LOW = 0, OP_HIGH = 1, OP_WHOLE = 2, OP_RUN = 3 };

constexpr size_t MAX_RUN = 0x7F + 2;
constexpr size_t MIN_RUN = 2;
constexpr int HIGH_CANDIDATES = 3;  // besides 0
constexpr uint32_t UNREACHABLE = 0xFFFFFFFFu;

struct Step {
  uint32_t op;
  bool corrected;
  uint32_t length;  // units produced
};

// A Step in one word, for the table of choices.
uint32_t pack_step(Step step) { return step.op | (step.corrected ? 4u : 0u) | step.length << 8; }
Step unpack_step(uint32_t packed) { return Step{packed & 3, (packed & 4) != 0, packed >> 8}; }

struct Plan {
  GrowableBuffer<uint32_t> cost;   // per (position, free slots): bytes from there to the end
  GrowableBuffer<uint32_t> steps;  // per (position, free slots): the packed Step taken there
  uint32_t total = UNREACHABLE;
};

uint8_t low(char16_t unit) { return static_cast<uint8_t>(unit); }
uint8_t high(char16_t unit) { return static_cast<uint8_t>(unit >> 8); }

// run[j]: how many units from j a plain run copies correctly.
void plain_runs(const char16_t* wide, size_t units, const uint8_t* narrow, size_t narrow_length,
                GrowableBuffer<uint32_t>& run) {
  run.resize(units + 1);
  run.data()[units] = 0;
  for (size_t j = units; j-- > 0;) {
    bool same = j < narrow_length && wide[j] == narrow[j];
    run.data()[j] = same ? run.data()[j + 1] + 1 : 0;
  }
}

// run[j]: how many units from j a corrected run under high byte h produces correctly (the
// correction is fixed by the first unit).
void corrected_runs(const char16_t* wide, size_t units, const uint8_t* narrow, size_t narrow_length,
                    uint8_t h, GrowableBuffer<uint32_t>& run) {
  run.resize(units + 1);
  run.data()[units] = 0;
  for (size_t j = units; j-- > 0;) {
    if (j >= narrow_length || high(wide[j]) != h) {
      run.data()[j] = 0;
      continue;
    }
    uint8_t correction = static_cast<uint8_t>(low(wide[j]) - narrow[j]);
    bool next_same = j + 1 < units && j + 1 < narrow_length && high(wide[j + 1]) == h &&
                     static_cast<uint8_t>(low(wide[j + 1]) - narrow[j + 1]) == correction;
    run.data()[j] = next_same ? run.data()[j + 1] + 1 : 1;
  }
}

size_t state(size_t position, int slots) { return position * 4 + static_cast<size_t>(slots); }

// Costs from the end backwards. Runs are tried first and kept on ties: fewer operations.
void plan_for_high(const char16_t* wide, size_t units, const GrowableBuffer<uint32_t>& plain,
                   const GrowableBuffer<uint32_t>& corrected, uint8_t h, Plan& plan) {
  plan.cost.resize((units + 1) * 4);
  plan.steps.resize((units + 1) * 4);
  uint32_t* steps = plan.steps.data();
  uint32_t* cost = plan.cost.data();
  for (int slots = 0; slots < 4; slots++) cost[state(units, slots)] = 0;
  for (size_t j = units; j-- > 0;) {
    for (int slots = 0; slots < 4; slots++) {
      const uint32_t flag_cost = slots == 0 ? 1 : 0;
      const int next_slots = slots == 0 ? 3 : slots - 1;
      uint32_t best = UNREACHABLE;
      Step best_step = {};
      auto consider = [&](Step step, uint32_t operand_bytes) {
        uint32_t c = flag_cost + operand_bytes + cost[state(j + step.length, next_slots)];
        if (c < best) {
          best = c;
          best_step = step;
        }
      };
      size_t longest = plain.data()[j] < MAX_RUN ? plain.data()[j] : MAX_RUN;
      for (size_t length = longest; length >= MIN_RUN; length--) {
        consider(Step{OP_RUN, false, static_cast<uint32_t>(length)}, 1);
      }
      longest = corrected.data()[j] < MAX_RUN ? corrected.data()[j] : MAX_RUN;
      for (size_t length = longest; length >= MIN_RUN; length--) {
        consider(Step{OP_RUN, true, static_cast<uint32_t>(length)}, 2);
      }
      if (high(wide[j]) == 0) consider(Step{OP_LOW, false, 1}, 1);
      if (high(wide[j]) == h) consider(Step{OP_HIGH, false, 1}, 1);
      consider(Step{OP_WHOLE, false, 1}, 2);
      cost[state(j, slots)] = best;
      steps[state(j, slots)] = pack_step(best_step);
    }
  }
  plan.total = 1 + cost[state(0, 0)];  // the high byte leads
}

// The high bytes worth trying: 0 and the most frequent others.
int high_candidates(const char16_t* wide, size_t units, uint8_t* candidates) {
  uint32_t counts[256] = {};
  for (size_t j = 0; j < units; j++) counts[high(wide[j])]++;
  int n = 0;
  candidates[n++] = 0;
  for (int round = 0; round < HIGH_CANDIDATES; round++) {
    int best = -1;
    for (int h = 1; h < 256; h++) {
      if (counts[h] > 0 && (best < 0 || counts[h] > counts[best])) best = h;
    }
    if (best < 0) break;
    candidates[n++] = static_cast<uint8_t>(best);
    counts[best] = 0;
  }
  return n;
}

void emit(const char16_t* wide, size_t units, const uint8_t* narrow, uint8_t h, const Plan& plan,
          ByteBuffer& out) {
  const uint32_t* steps = plan.steps.data();
  out.push_back(h);
  size_t flag_position = 0;
  int slots = 0;
  for (size_t j = 0; j < units;) {
    Step step = unpack_step(steps[state(j, slots)]);
    if (slots == 0) {
      flag_position = out.length();
      out.push_back(0);
      slots = 4;
    }
    slots--;
    out.data()[flag_position] |= static_cast<uint8_t>(step.op << (2 * slots));
    switch (step.op) {
      case OP_LOW:
      case OP_HIGH:
        out.push_back(low(wide[j]));
        break;
      case OP_WHOLE:
        out.push_back(low(wide[j]));
        out.push_back(high(wide[j]));
        break;
      default:
        if (step.corrected) {
          out.push_back(static_cast<uint8_t>(0x80 | (step.length - MIN_RUN)));
          out.push_back(static_cast<uint8_t>(low(wide[j]) - narrow[j]));
        } else {
          out.push_back(static_cast<uint8_t>(step.length - MIN_RUN));
        }
        break;
    }
    j += step.length;
  }
}

}  // namespace

void encode_unicode_name(const char16_t* wide, size_t units, const uint8_t* narrow, size_t narrow_length,
                         ByteBuffer& out) {
  GrowableBuffer<uint32_t> plain, corrected;
  plain_runs(wide, units, narrow, narrow_length, plain);
  uint8_t candidates[1 + HIGH_CANDIDATES];
  int candidate_count = high_candidates(wide, units, candidates);
  Plan plans[2];
  int best = -1;
  uint8_t best_high = 0;
  for (int c = 0; c < candidate_count; c++) {
    int slot = best == 0 ? 1 : 0;  // keep the best plan, reuse the other
    corrected_runs(wide, units, narrow, narrow_length, candidates[c], corrected);
    plan_for_high(wide, units, plain, corrected, candidates[c], plans[slot]);
    if (best < 0 || plans[slot].total < plans[best].total) {
      best = slot;
      best_high = candidates[c];
    }
  }
  emit(wide, units, narrow, best_high, plans[best], out);
}
