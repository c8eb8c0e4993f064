// A fixture that decodes one entry's packed method-29 data at a time through a DataChannel over
// a plain file into memory, the way a comment is unpacked. One LzDecoder serves the whole test,
// so solid entries continue the state of the entries before them.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "extract/data_channel.h"
#include "support/recording_ui.h"
#include "support/scratch_folder.h"
#include "unpack/lz_decoder.h"

class EntryDecoding : public ScratchFolder {
 protected:
  // Decodes one entry's packed data; the result is what reached the channel.
  std::string decode(const std::string& packed, int64_t expected_size, bool solid = false, uint32_t version = 29) {
    archive.close();
    const std::string file = "entry" + std::to_string(entries_++);
    make_file(file, packed);
    EXPECT_TRUE(archive.open(nullptr, name(file).c_str()));
    archive.current_type = BLOCK_FILE;
    channel.set_files(&archive, nullptr);
    channel.show_progress = false;
    channel.packed_remaining = static_cast<int64_t>(packed.size());
    channel.packed_read = 0;
    channel.unpacked_written = 0;
    channel.unpacked_crc = 0xFFFFFFFFu;
    // Room beyond the expected size: anything passed on past it would show.
    out_.assign(static_cast<size_t>(expected_size) + 4096, 0);
    channel.set_memory_target(out_.data(), static_cast<uint32_t>(out_.size()));
    decoder->expected_size = expected_size;
    decoder->unpack(version, solid);
    return std::string(reinterpret_cast<char*>(out_.data()), channel.memory_target - out_.data());
  }

  void TearDown() override {
    archive.close();
    ScratchFolder::TearDown();
  }

  RecordingUi ui;
  ArchiveReader archive;
  DataChannel channel;
  std::unique_ptr<LzDecoder> decoder = std::make_unique<LzDecoder>(channel);

 private:
  std::vector<uint8_t> out_;
  int entries_ = 0;
};
