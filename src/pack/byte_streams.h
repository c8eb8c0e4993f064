// The two ends of the writer's streams: a ByteSink takes the archive (a DiskFile in zub), a
// DataSource gives the bytes of one entry (a file, or memory).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fs/disk_file.h"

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
