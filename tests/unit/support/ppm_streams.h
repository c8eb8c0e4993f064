// PPM streams for tests and fuzz seeds, made by the packer's PpmBlockEncoder: one entry's
// packed data at a time.
#pragma once

#include <stdint.h>

#include <string>

#include "pack/ppm_block_encoder.h"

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

}  // namespace test_stream
