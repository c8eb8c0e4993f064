// Packed entries. The size limit is the archive writer's: without the 64-bit size fields in the
// header an entry holds at most 0xFFFFFFFE bytes.
#include "pack/packed_entry.h"

#include "fs/buffer.h"

namespace {

constexpr uint32_t READ_CHUNK = 1u << 18;
// Example: an expected size of 0x40000000 reads at most LARGEST_SMALL_SIZE bytes, while one above
// RESERVE_LARGE_ABOVE gets no limit at all.
constexpr uint64_t LARGEST_SMALL_SIZE = 0xFFFFFFFEu;
constexpr uint64_t RESERVE_LARGE_ABOVE = 0x7FFFFFFFu;
// Data that has not shrunk at all by then is given up on and stored.
constexpr uint64_t GIVE_UP_AFTER = 16u << 20;

// Where packed bytes go: straight into the archive behind the entry's header, or into memory
// for an entry written later. Both take the bytes as the encoder hands them out.
struct ArchiveTarget {
  ArchiveWriter& writer;
  // write_packed takes a uint32_t count, so large outputs go in pieces of at most 1 << 30 bytes.
  // Example: 2.5 GiB is written as 1, 1 and 0.5 GiB.
  void write(const uint8_t* data, size_t size) {
    while (size > 0) {
      const uint32_t piece = size > (1u << 30) ? (1u << 30) : static_cast<uint32_t>(size);
      writer.write_packed(data, piece);
      data += piece;
      size -= piece;
    }
  }
  uint64_t size() const { return writer.packed_so_far(); }
  void discard() { writer.discard_entry(); }
  bool end(uint64_t unpacked_size, uint32_t crc) { return writer.end_entry(unpacked_size, crc); }
};

struct MemoryTarget {
  PackedData& out;
  void write(const uint8_t* data, size_t size) { out.bytes.append(data, size); }
  uint64_t size() const { return out.bytes.length(); }
  void discard() { out.bytes.clear(); }
  // Keeps the size and CRC with the bytes for add_prepacked_file; this target never fails to end.
  bool end(uint64_t unpacked_size, uint32_t crc) {
    out.unpacked_size = unpacked_size;
    out.crc = crc;
    return true;
  }
};

template <class Encoder, class Target>
void drain(Target& target, Encoder& encoder) {
  target.write(encoder.output_data(), encoder.output_size());
  encoder.take_output();
}

// The same for either encoder, for entries and sub-blocks and for either target: both encoders
// take the data in pieces and hand out packed bytes; begin() writes the header.
template <class Encoder, class Target, class Begin>
PackResult pack_data(Target& target, Encoder& encoder, Begin begin, uint64_t expected_size, DataSource& source,
                     const PackOptions& options) {
  // The header comes first. The encoder is then told whether the entry continues the solid stream,
  // and the filters get that flag and the expected size.
  if (!begin()) return PACK_BAD_HEADER;
  encoder.begin_entry(options.continue_solid);
  if (options.filters != nullptr) options.filters->begin_entry(options.continue_solid, expected_size);

  const uint64_t limit = expected_size > RESERVE_LARGE_ABOVE ? ~uint64_t{0} : LARGEST_SMALL_SIZE;
  ByteBuffer buffer;
  // The CRC starts at all ones and is inverted when the entry ends; read_source updates it and
  // done with each chunk.
  uint32_t crc = 0xFFFFFFFFu;
  uint64_t done = 0;
  const SourceRead read =
      read_source(source, limit, buffer, READ_CHUNK, &crc, &done, [&](const uint8_t* data, uint32_t count) {
        if (options.filters != nullptr) {
          options.filters->write(data, count);
        } else {
          encoder.write(data, count);
        }
        drain(target, encoder);
        // Packing that does not shrink the start of a long file is given up early.
        return options.keep_larger || done < GIVE_UP_AFTER || target.size() < done;
      });
  if (read == SOURCE_FAILED) {
    target.discard();
    return PACK_READ_ERROR;
  }
  if (read == SOURCE_STOPPED) {
    target.discard();
    return PACK_NOT_SMALLER;
  }
  // A truncated source is still packed and ended, but it is reported as truncated.
  const PackResult result = read == SOURCE_TRUNCATED ? PACK_TRUNCATED : PACK_OK;
  // Filters end before the encoder, and a last drain follows, so the whole packed size is in
  // target before it is compared.
  if (options.filters != nullptr) options.filters->end_entry();
  encoder.end_entry(options.next_continues);
  drain(target, encoder);
  // An empty source has done 0, so without keep_larger it always ends here as not smaller.
  if (!options.keep_larger && target.size() >= done) {
    target.discard();
    return PACK_NOT_SMALLER;
  }
  if (!target.end(done, ~crc)) return PACK_BAD_HEADER;
  return result;
}

// The level is added to METHOD_STORE, so level 0 gives the store method.
uint8_t packed_method(const PackOptions& options) { return static_cast<uint8_t>(METHOD_STORE + options.level); }

EntryInfo packed_info(const EntryInfo& info, const PackOptions& options) {
  EntryInfo packed = info;
  packed.method = packed_method(options);
  packed.unpack_version = UNPACK_VERSION_DEFAULT;
  // FILE_SOLID is set or cleared so that the header agrees with continue_solid.
  packed.flags = static_cast<uint16_t>(options.continue_solid ? packed.flags | FILE_SOLID : packed.flags & ~FILE_SOLID);
  return packed;
}

template <class Encoder>
PackResult pack_entry(ArchiveWriter& writer, Encoder& encoder, const EntryInfo& info, DataSource& source,
                      const PackOptions& options) {
  const EntryInfo packed = packed_info(info, options);
  ArchiveTarget target{writer};
  return pack_data(target, encoder, [&] { return writer.begin_entry(packed); }, info.expected_size, source, options);
}

}  // namespace

PackResult add_packed_file(ArchiveWriter& writer, LzEncoder& encoder, const EntryInfo& info, DataSource& source,
                           const PackOptions& options) {
  return pack_entry(writer, encoder, info, source, options);
}

PackResult add_packed_sub_block(ArchiveWriter& writer, LzEncoder& encoder, const SubBlockInfo& info,
                                DataSource& source, const PackOptions& options) {
  // A sub-block is packed apart from any solid stream and without filters. Its expected size of 0
  // caps it at LARGEST_SMALL_SIZE.
  SubBlockInfo packed = info;
  packed.method = packed_method(options);
  packed.unpack_version = UNPACK_VERSION_DEFAULT;
  PackOptions alone = options;
  alone.continue_solid = false;
  alone.next_continues = false;
  alone.filters = nullptr;
  ArchiveTarget target{writer};
  return pack_data(target, encoder, [&] { return writer.begin_sub_block(packed); }, 0, source, alone);
}

PackResult pack_to_memory(LzEncoder& encoder, uint64_t expected_size, DataSource& source, const PackOptions& options,
                          PackedData& out) {
  out.bytes.clear();
  PackOptions alone = options;
  alone.continue_solid = false;
  alone.next_continues = false;
  // keep_larger is forced off, so a buffered result is kept only when it came out smaller.
  alone.keep_larger = false;
  MemoryTarget target{out};
  out.result = pack_data(target, encoder, [] { return true; }, expected_size, source, alone);
  return out.result;
}

PackResult add_prepacked_file(ArchiveWriter& writer, const EntryInfo& info, const PackedData& data,
                              const PackOptions& options) {
  // Only OK and truncated results carry bytes; every other result, including not smaller, is
  // passed back as it is.
  if (data.result != PACK_OK && data.result != PACK_TRUNCATED) return data.result;
  PackOptions alone = options;
  // The memory packing never continues a solid stream, so the header must not carry FILE_SOLID
  // either.
  alone.continue_solid = false;
  if (!writer.begin_entry(packed_info(info, alone))) return PACK_BAD_HEADER;
  ArchiveTarget target{writer};
  target.write(data.bytes.data(), data.bytes.length());
  if (!target.end(data.unpacked_size, data.crc)) return PACK_BAD_HEADER;
  return data.result;
}

PackResult add_packed_file(ArchiveWriter& writer, PpmBlockEncoder& encoder, const EntryInfo& info, DataSource& source,
                           const PackOptions& options) {
  return pack_entry(writer, encoder, info, source, options);
}

// Maps each pack result to an add result. Not smaller returns false and leaves *added untouched,
// so the caller has to handle that case itself.
bool packed_as_added(PackResult packed, AddResult* added) {
  switch (packed) {
    case PACK_OK:
      *added = ADD_OK;
      return true;
    case PACK_TRUNCATED:
      *added = ADD_TRUNCATED;
      return true;
    case PACK_READ_ERROR:
      *added = ADD_READ_ERROR;
      return true;
    case PACK_BAD_HEADER:
      *added = ADD_BAD_HEADER;
      return true;
    case PACK_NOT_SMALLER:
      break;
  }
  return false;
}
