// PpmEncoder: the PPM model of src/unpack driving a RangeEncoder. Each byte is coded through
// the same contexts, estimators and updates as the decoder uses; only the choice of interval
// comes from the known byte instead of the decoder's count.
#pragma once

#include <stdint.h>

#include "fs/buffer.h"
#include "pack/range_encoder.h"
#include "unpack/ppm_model.h"

class PpmEncoder {
 public:
  explicit PpmEncoder(ByteBuffer& output) : coder_(output) {}
  PpmEncoder(const PpmEncoder&) = delete;
  PpmEncoder& operator=(const PpmEncoder&) = delete;

  // A fresh model, as a header with the reset bit starts it.
  void start_model(uint32_t heap_size, int order) { model_.start(heap_size, order); }
  bool has_model() const { return model_.has_context(); }
  // A block's coding starts and ends here (after its header, before the next one).
  void start_block() { coder_.start(); }
  void flush_block() { coder_.flush(); }
  void encode_byte(uint32_t byte);

  const PpmModel& model() const { return model_; }

 private:
  void encode_first(uint32_t byte);
  void encode_binary(uint32_t byte);
  void encode_masked(uint32_t byte);

  PpmModel model_;
  RangeEncoder coder_;
};
