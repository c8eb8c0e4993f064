// The table header of an LZ block, after the byte alignment that precedes it: one 0 bit (an LZ
// block, not PPM), the "keep" bit that codes the lengths as changes of the lengths in force, the
// 20 code lengths of the code-length table (4 bits each, 15 as escape), then the 404 lengths of
// the four tables in the code-length alphabet: 0..15 a length (or its change modulo 16), 16/17
// repeat the previous length, 18/19 a run of zeros.
#pragma once

#include <stdint.h>

#include "pack/lz_alphabet.h"

class BitWriter;

// Code-length symbols of the 404 lengths, with the value of each symbol's extra field.
struct TableHeaderPlan {
  bool keep_previous = false;  // the 0x4000 bit
  int count = 0;
  uint8_t symbols[lz::TABLE_LENGTHS];
  uint8_t extra[lz::TABLE_LENGTHS];
  uint8_t code_lengths[lz::CODE_LENGTH_SYMBOLS];
  uint32_t bits = 0;  // size of the header in bits, alignment not counted
};

// Plans the shortest header this writer finds for lengths, given the lengths the decoder holds
// (all zero after a non-solid start). Both codings are tried; the shorter one wins.
void plan_table_header(const uint8_t* lengths, const uint8_t* previous, TableHeaderPlan& plan);

void write_table_header(const TableHeaderPlan& plan, BitWriter& writer);
