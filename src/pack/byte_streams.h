// The two ends of the writer's streams: a ByteSink takes the archive (a DiskFile in zub), a
// DataSource gives the bytes of one entry (a file, or memory).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fs/buffer.h"
#include "fs/crc32.h"
#include "fs/disk_file.h"
#include "fs/user_interface.h"

class ByteSink {
 public:
  virtual void write(const void* data, uint32_t count) = 0;
  virtual int64_t tell() = 0;
  // Absolute position; the writer goes back to finish a header whose sizes it now knows.
  virtual bool seek(int64_t position) = 0;
  // Drops everything after the current position.
  virtual bool truncate_here() = 0;

 protected:
  ~ByteSink() = default;
};

class DataSource {
 public:
  // Up to count bytes into buffer: the count read, 0 at the end, -1 on a read error.
  virtual int read(void* buffer, uint32_t count) = 0;

 protected:
  ~DataSource() = default;
};

// A DiskFile opened or created by the caller; its own error handling applies (write errors
// ask the user and may end the program).
class FileSink final : public ByteSink {
 public:
  explicit FileSink(DiskFile& file) : file_(file) {}
  void write(const void* data, uint32_t count) override { file_.write(data, count); }
  int64_t tell() override { return file_.tell(); }
  bool seek(int64_t position) override { return file_.seek(0, position); }
  bool truncate_here() override { return file_.truncate_here(); }

 private:
  DiskFile& file_;
};

class FileSource final : public DataSource {
 public:
  explicit FileSource(DiskFile& file) : file_(file) {}
  int read(void* buffer, uint32_t count) override { return file_.read(buffer, count); }

 private:
  DiskFile& file_;
};

class MemorySource final : public DataSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  int read(void* buffer, uint32_t count) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

enum SourceRead {
  SOURCE_ENDED,      // all the source had, within the limit
  SOURCE_TRUNCATED,  // the source had more than limit bytes; limit were taken
  SOURCE_FAILED,     // a read error
  SOURCE_STOPPED,    // consume asked to stop
};

// An entry's data from its source, at most limit bytes, in pieces of at most chunk bytes through
// buffer: each piece is added to *crc and *done and handed to consume(data, count), which
// returns false to stop. At the limit one byte more tells whether the source had more.
template <class Consume>
SourceRead read_source(DataSource& source, uint64_t limit, ByteBuffer& buffer, uint32_t chunk, uint32_t* crc,
                       uint64_t* done, Consume consume) {
  buffer.resize(chunk);
  for (;;) {
    keep_ui_alive();
    const uint64_t room = limit - *done;
    if (room == 0) {
      uint8_t probe;
      const int n = source.read(&probe, 1);
      if (n < 0) return SOURCE_FAILED;
      return n > 0 ? SOURCE_TRUNCATED : SOURCE_ENDED;
    }
    const uint32_t want = room < chunk ? static_cast<uint32_t>(room) : chunk;
    const int n = source.read(buffer.data(), want);
    if (n < 0) return SOURCE_FAILED;
    if (n == 0) return SOURCE_ENDED;
    *crc = crc32_update(*crc, buffer.data(), static_cast<size_t>(n));
    *done += static_cast<uint64_t>(n);
    if (!consume(buffer.data(), static_cast<uint32_t>(n))) return SOURCE_STOPPED;
  }
}
