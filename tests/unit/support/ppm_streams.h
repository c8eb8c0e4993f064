// PPM streams for tests and fuzz seeds, made by the packer's PpmBlockEncoder: one entry's
// packed data at a time.
#pragma once

#include <stdint.h>

#include <string>

#include "fs/buffer.h"
#include "pack/ppm_block_encoder.h"
#include "pack/ppm_encoder.h"

namespace test_stream {

inline PpmSettings ppm_settings(int order, uint32_t megabytes) {
  PpmSettings s;
  s.order = order;
  s.memory_mb = megabytes;
  return s;
}

// The entry's packed data (solid: it continues the model of the entry before).
inline std::string ppm_entry(PpmBlockEncoder& encoder, const std::string& data, bool solid) {
  encoder.begin_entry(solid);
  encoder.write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  encoder.end_entry(true);
  std::string packed(reinterpret_cast<const char*>(encoder.output_data()), encoder.output_size());
  encoder.take_output();
  return packed;
}

// A PPM block coded symbol by symbol, control codes and all: a reset header for an order-4
// model in 1 MB with escape value 2, then whatever the test codes.
class HandCodedPpm {
 public:
  HandCodedPpm() : coder_(out_) {
    const uint8_t header[] = {0xA3, 0x00};
    out_.append(header, sizeof header);
    coder_.start_model(1u << 20, 4);
    coder_.start_block();
  }
  void code(uint32_t symbol) { coder_.encode_byte(symbol); }
  void code(const std::string& bytes) {
    for (char c : bytes) coder_.encode_byte(static_cast<uint8_t>(c));
  }
  std::string finish() {
    coder_.flush_block();
    return std::string(reinterpret_cast<const char*>(out_.data()), out_.length());
  }

 private:
  ByteBuffer out_;
  PpmEncoder coder_;
};

}  // namespace test_stream
