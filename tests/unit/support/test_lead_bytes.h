// Fills the process-wide ANSI lead-byte table with the lead bytes of the usual Japanese page
// (0x81-0x9F, 0xE0-0xFC) for the life of the object, so that the character-wise walks can be
// tested on every back end; the previous table comes back at the end.
#pragma once

#include "fs/strings.h"

class TestLeadBytes {
 public:
  TestLeadBytes() : saved_(ansi_lead_bytes) {
    for (int c = 0; c < 256; c++)
      ansi_lead_bytes.lead[c] = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    ansi_lead_bytes.multi_byte = true;
  }
  ~TestLeadBytes() { ansi_lead_bytes = saved_; }
  TestLeadBytes(const TestLeadBytes&) = delete;
  TestLeadBytes& operator=(const TestLeadBytes&) = delete;

 private:
  LeadByteTable saved_;
};
