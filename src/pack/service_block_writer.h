// ServiceBlockWriter: the sub-blocks zub puts right after an entry, where an extractor applies
// them to that entry's output. "STM" carries one alternate data stream, its name (":" and the
// name) as UTF-16LE in the extra data; "ACL" carries the security descriptor in self-relative
// form. Stream data is stored, or packed when that makes it smaller with an encoder of its own
// (a solid stream of entries must never see it); with encrypt both are encrypted like entry
// data, with the writer's password.
#pragma once

#include <stdint.h>

#include "pack/archive_writer.h"

class DiskFile;
class LzEncoder;

class ServiceBlockWriter {
 public:
  // level 0 stores, 1..5 packs; the encoder is made when the first stream needs it.
  ServiceBlockWriter(ArchiveWriter& writer, int level, bool encrypt);
  ~ServiceBlockWriter();
  ServiceBlockWriter(const ServiceBlockWriter&) = delete;
  ServiceBlockWriter& operator=(const ServiceBlockWriter&) = delete;

  // stream_name: ":" and the name. The data is all that source (open, at its start) gives.
  AddResult add_stream(const char16_t* stream_name, DiskFile& source);
  bool add_security(const uint8_t* descriptor, uint32_t size);

 private:
  ArchiveWriter& writer_;
  int level_;
  bool encrypt_;
  LzEncoder* encoder_ = nullptr;
};
