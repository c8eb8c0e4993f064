// BitReader: allocation, refill from the data channel and the byte fetch of the range decoder.
#include "unpack/bit_reader.h"

#include <stdlib.h>
#include <string.h>

#include "fs/error_reporter.h"
#include "unpack/decoder_channel.h"

BitReader::BitReader(DecoderChannel* source) : channel(source) {
  buffer = static_cast<uint8_t*>(calloc(INPUT_BUFFER_SIZE + BUFFER_SLACK, 1));
  if (buffer == nullptr) report_memory_error();
}

BitReader::~BitReader() { free(buffer); }

uint8_t BitReader::fetch_byte() {
  if (byte_pos >= data_end) {
    refill_input();
    if (byte_pos >= data_end) {
      // Exhausted: nothing past data_end is ever read. Staying past it makes the decoder's
      // next refill end the data.
      if (byte_pos <= data_end) byte_pos = data_end + 1;
      return 0;
    }
  }
  return buffer[byte_pos++];
}

bool BitReader::refill_input() {
  const int32_t remaining = data_end - byte_pos;
  if (remaining < 0) return false;
  if (byte_pos > INPUT_BUFFER_SIZE / 2) {
    if (remaining > 0) memmove(buffer, buffer + byte_pos, static_cast<size_t>(remaining));
    byte_pos = 0;
    data_end = remaining;
  }
  // Whole multiples of 16, so that decrypted data arrives in whole cipher blocks.
  const uint32_t request = static_cast<uint32_t>(INPUT_BUFFER_SIZE - data_end) & ~uint32_t{15};
  const int n = channel != nullptr ? channel->read_packed(buffer + data_end, request) : 0;
  if (n > 0) data_end += n;
  refill_mark = data_end - REFILL_MARGIN;
  return n != -1;
}

void BitReader::load(const uint8_t* data, uint32_t size) {
  if (size > static_cast<uint32_t>(INPUT_BUFFER_SIZE)) size = INPUT_BUFFER_SIZE;
  memcpy(buffer, data, size);
  byte_pos = 0;
  bit_pos = 0;
  data_end = static_cast<int32_t>(size);
  refill_mark = data_end - REFILL_MARGIN;
}
