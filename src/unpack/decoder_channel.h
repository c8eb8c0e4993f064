// The two ends a decoder is connected to: packed bytes in, unpacked bytes out. The data channel
// of an extraction implements them; the decoders know nothing else of where the bytes go.
#pragma once

#include <stdint.h>

class DecoderChannel {
 public:
  // Packed bytes placed in buffer; 0 at the end of the data, -1 on failure.
  virtual int read_packed(uint8_t* buffer, uint32_t count) = 0;
  virtual void write_unpacked(const uint8_t* data, uint32_t count) = 0;

 protected:
  ~DecoderChannel() = default;
};
