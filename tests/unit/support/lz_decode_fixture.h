// EntryDecoding for streams built by the test's StreamWriter: decode_all runs the whole stream
// as one non-solid entry, expecting the writer's own output size.
#pragma once

#include <stdint.h>

#include <string>

#include "support/entry_decoding.h"
#include "support/lz_stream_writer.h"

class LzDecodeFixture : public EntryDecoding {
 protected:
  std::string decode_all(test_stream::StreamWriter& writer) {
    return decode(writer.take_entry(), static_cast<int64_t>(writer.expected.size()));
  }
};
