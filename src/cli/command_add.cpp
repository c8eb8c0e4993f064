// zub a: creates an archive (or, with --sfx, an installer) from files and folders.
#include <stdio.h>
#include <string.h>

#include <new>

#include "cli/add_batch.h"
#include "cli/add_volumes.h"
#include "cli/commands.h"
#include "cli/comment_file.h"
#include "cli/entry_services.h"
#include "cli/installed_module.h"
#include "cli/password_switch.h"
#include "cli/stored_times.h"
#include "fs/directories.h"
#include "fs/disk_file.h"
#include "fs/error_reporter.h"
#include "fs/parallel_job.h"
#include "fs/secret_buffers.h"
#include "fs/secure_wipe.h"
#include "fs/strings.h"
#include "pack/archive_writer.h"
#include "pack/byte_streams.h"
#include "pack/file_collector.h"
#include "pack/lz_encoder.h"
#include "pack/packed_entry.h"
#include "pack/pe_checksum.h"
#include "pack/sfx_builder.h"

namespace {

struct AddOptions {
  const char16_t* archive = nullptr;
  const char16_t* comment_file = nullptr;
  const char16_t* sfx_module = nullptr;
  const char16_t* sfx_table = nullptr;
  char16_t installed_module[NAME_SIZE] = {};  // --installer: the installed module's name
  PathMode path_mode = PATHS_AS_GIVEN;
  bool quiet = false;
  int level = 3;  // -m0 stores, -m1..-m5 pack faster to smaller
  bool solid = false;
  bool filters = true;           // -nf: no filters
  int threads = 0;               // -mtN; 0: one per processor
  bool encrypt = false;          // -p: entry data encrypted
  bool encrypt_headers = false;  // -hp: the headers too
  char password[PASSWORD_SIZE] = {};
  bool force_ppm = false;  // --ppm: PPM blocks for every packed file
  PpmSettings ppm;
  VolumeSetOptions volumes;  // -vSIZE, --old-names
  EntryServices services;    // --stream, --acl
  TimeSettings times;        // --all-times, --mtime, SOURCE_DATE_EPOCH

  AddOptions() { register_secret(password, sizeof password); }
  ~AddOptions() {
    secure_wipe(password, sizeof password);
    forget_secret(password);
  }
};

// PPM models by level, for text at -m4 and -m5 and for --ppm without figures.
PpmSettings ppm_settings_for(int level) {
  PpmSettings s;
  s.order = level >= 5 ? 10 : 6;
  s.memory_mb = level >= 5 ? 128 : 64;
  return s;
}

// "--ppm", "--ppm=ORDER" or "--ppm=ORDER:MB"; false for anything else.
bool parse_ppm_switch(const char16_t* arg, AddOptions& options) {
  const char16_t prefix[] = u"--ppm";
  for (int i = 0; i < 5; i++) {
    if (arg[i] != prefix[i]) return false;
  }
  arg += 5;
  options.force_ppm = true;
  if (*arg == 0) return true;
  if (*arg++ != '=') return false;
  auto number = [&arg](uint32_t& value) {
    value = 0;
    if (*arg < '0' || *arg > '9') return false;
    while (*arg >= '0' && *arg <= '9' && value < 1000) value = value * 10 + static_cast<uint32_t>(*arg++ - '0');
    return true;
  };
  uint32_t order = 0;
  if (!number(order) || order < 2 || order > 64) return false;
  options.ppm.order = ppm_valid_order(static_cast<int>(order));
  if (*arg == ':') {
    arg++;
    uint32_t megabytes = 0;
    if (!number(megabytes) || megabytes < 1 || megabytes > 256) return false;
    options.ppm.memory_mb = megabytes;
  }
  return *arg == 0;
}


int parse(WideArguments& args, int first, AddOptions& options, int* files_start) {
  int i = first;
  for (; i < args.count(); i++) {
    const char16_t* arg = args[i];
    if (arg[0] != '-') break;
    if (is_switch(arg, "--")) {
      i++;
      break;
    }
    bool has_value = i + 1 < args.count();
    if (is_switch(arg, "-z") && has_value) options.comment_file = args[++i];
    else if (is_switch(arg, "--sfx") && has_value) options.sfx_module = args[++i];
    else if (is_switch(arg, "--table") && has_value) options.sfx_table = args[++i];
    else if (is_switch(arg, "--installer")) {
      char module[NAME_SIZE];
      if (!find_installed_module(module, sizeof module)) return EXIT_OPEN;
      if (!ansi_to_wide(module, options.installed_module, NAME_SIZE)) return EXIT_OPEN;
      options.sfx_module = options.installed_module;
    }
    else if (is_switch(arg, "-ep")) options.path_mode = PATHS_NONE;
    else if (is_switch(arg, "-ep1")) options.path_mode = PATHS_FROM_PARENT;
    else if (arg[0] == '-' && arg[1] == 'm' && arg[2] >= '0' && arg[2] <= '5' && arg[3] == 0)
      options.level = arg[2] - '0';
    else if (arg[0] == '-' && arg[1] == 'm' && arg[2] == 't' && arg[3] >= '1' && arg[3] <= '9' && arg[4] == 0)
      options.threads = arg[3] - '0';
    else if (is_switch(arg, "-s")) options.solid = true;
    else if (arg[0] == '-' && arg[1] == '-' && arg[2] == 'p' && arg[3] == 'p') {
      options.ppm = ppm_settings_for(5);
      if (!parse_ppm_switch(arg, options)) {
        print_error_name("bad PPM switch (--ppm[=ORDER[:MB]], ORDER 2..64, MB 1..256): ", arg);
        return EXIT_USAGE;
      }
    }
    else if (is_switch(arg, "-q")) options.quiet = true;
    else if (is_switch(arg, "-nf")) options.filters = false;
    else if (arg[0] == '-' && arg[1] == 'v' && arg[2] != 0) {
      if (int usage = take_volume_size(arg + 2, options.volumes)) return usage;
    }
    else if (is_switch(arg, "--old-names")) options.volumes.old_names = true;
    else if ((arg[0] == '-' && arg[1] == 'p') || (arg[0] == '-' && arg[1] == 'h' && arg[2] == 'p')) {
      const int prefix = arg[1] == 'h' ? 3 : 2;
      if (!take_password_switch(args, i, prefix, true, options.password, sizeof options.password))
        return EXIT_USAGE;
      options.encrypt = true;
      options.encrypt_headers = options.encrypt_headers || prefix == 3;
    } else if (const int taken = options.services.parse_switch(args, &i)) {
      if (taken < 0) return EXIT_USAGE;
    } else if (const int taken = take_time_switch(arg, options.times)) {
      if (taken < 0) return EXIT_USAGE;
    } else {
      print_error_name("unknown switch ", arg);
      return EXIT_USAGE;
    }
  }
  if (int usage = check_volume_switches(options.volumes, options.encrypt_headers)) return usage;
  if (!read_source_date_epoch(options.times)) return EXIT_USAGE;
  if (i >= args.count()) {
    print_error("no archive name given");
    return EXIT_USAGE;
  }
  options.archive = args[i++];
  if (i >= args.count()) {
    print_error("no files to add");
    return EXIT_USAGE;
  }
  *files_start = i;
  return 0;
}

// A file through the encoder; stored instead when packing does not make it smaller (never
// inside a solid stream, where every entry must pass the decoder).
template <class Encoder>
AddResult add_packed(ArchiveWriter& writer, Encoder& encoder, FilterStage* filters, const EntryInfo& info,
                     DiskFile& source, const AddOptions& options, bool* stream_open,
                     const PackedData* prepacked = nullptr) {
  PackOptions pack;
  pack.filters = filters;
  pack.level = options.level;
  pack.continue_solid = options.solid && *stream_open;
  pack.next_continues = options.solid;
  pack.keep_larger = options.solid;
  FileSource data(source);
  PackResult result = prepacked != nullptr ? add_prepacked_file(writer, info, *prepacked, pack)
                                           : add_packed_file(writer, encoder, info, data, pack);
  *stream_open = options.solid && (result == PACK_OK || result == PACK_TRUNCATED);
  AddResult added;
  if (packed_as_added(result, &added)) return added;
  if (!source.seek(0, 0)) return ADD_READ_ERROR;
  return writer.add_file(info, data);
}

}  // namespace

int command_add(WideArguments& args, int first) {
  AddOptions options;
  int files_start = 0;
  if (int usage = parse(args, first, options, &files_start)) return usage;
  reset_errors();

  FileCollector collector(options.path_mode);
  for (int i = files_start; i < args.count(); i++) {
    if (!collector.add(nullptr, args[i])) {
      print_error_name("cannot find ", args[i]);
      set_exit_code(EXIT_WARNING);
    }
  }
  if (collector.error_count() > 0) {
    print_error("%d item(s) left out: a folder could not be read or a name is over 1,023 characters",
                collector.error_count());
    set_exit_code(EXIT_WARNING);
  }

  char archive_narrow[NAME_SIZE];
  narrow_name(options.archive, archive_narrow, sizeof(archive_narrow));
  char archive_full[NAME_SIZE] = "";
  if (archive_narrow[0] != 0) full_path(archive_narrow, archive_full);

  // With -v the archive is written whole into a work file, then cut into the volumes.
  options.volumes.sfx.module.wide = options.sfx_module;
  options.volumes.sfx.table.wide = options.sfx_table;
  VolumeSplitter volume_set(options.volumes);
  DiskFile single_output;
  const bool split = options.volumes.volume_size > 0;
  DiskFile& output = split ? volume_set.work() : single_output;
  if (split) {
    if (int code = begin_volume_set(volume_set, archive_narrow)) return code;
  } else if (!output.create(archive_narrow, options.archive)) {
    print_error_name("cannot create ", options.archive);
    return EXIT_CREATE;
  }
  if (options.sfx_module != nullptr && !split) {
    SfxParts parts;
    parts.module.wide = options.sfx_module;
    parts.table.wide = options.sfx_table;
    SfxResult result = write_sfx_head(output, parts);
    if (result != SFX_OK) {
      print_error("cannot build the installer head (error %d)", static_cast<int>(result));
      return EXIT_OPEN;  // the unclosed output is removed
    }
  }

  FileSink sink(output);
  ArchiveWriter writer(sink);
  const bool solid = options.solid && options.level > 0;
  if (options.encrypt && !writer.set_password(options.password)) {
    print_error("the system gives no random numbers for the salt");
    return EXIT_FATAL;
  }
  secure_wipe(options.password, sizeof options.password);  // the writer has its own copy now
  uint16_t main_flags = solid ? MAIN_SOLID : 0;
  if (options.encrypt_headers) main_flags |= MAIN_ENCRYPTED_HEADERS;
  writer.begin_archive(main_flags);
  options.services.begin(writer, options.level, options.encrypt);
  // The comment is packed like the files; it is encrypted only with the headers, as a reader
  // must have the password before it can read those and then has it for the comment too (an
  // installer reads its script before it asks for anything).
  CommentCoding comment_coding;
  comment_coding.level = options.level;
  comment_coding.encrypt = options.encrypt_headers;
  if (options.comment_file != nullptr && !add_comment_file(writer, options.comment_file, comment_coding)) {
    print_error_name("cannot read the comment file ", options.comment_file);
    return EXIT_OPEN;
  }
  LzEncoder* encoder = nullptr;
  PpmBlockEncoder* ppm_encoder = nullptr;  // made when the first file needs it
  if (options.level > 0) {
    encoder = new (std::nothrow) LzEncoder(options.level);
    if (encoder == nullptr) report_memory_error();
    encoder->set_threads(options.threads > 0 ? options.threads : processor_count());
  }
  FilterStage* filters = nullptr;
  if (encoder != nullptr && options.filters) {
    filters = new (std::nothrow) FilterStage(*encoder);
    if (filters == nullptr) report_memory_error();
  }
  if (!options.force_ppm) options.ppm = ppm_settings_for(options.level);
  // At -m4 and -m5 each stretch of the data goes into the kind of block that packs it smaller.
  const bool ppm_blocks = options.level >= 4;
  if (encoder != nullptr && !options.force_ppm && ppm_blocks) encoder->enable_ppm_blocks(options.ppm);
  // In a solid archive every packed entry after the first continues the one before it, so
  // that each is decoded with the window of all before. Empty files are stored (the decoder
  // never sees them); a file that cannot be read ends the stream and the next one starts anew.
  bool stream_open = false;
  // Without a solid stream, runs of small files are packed side by side on the threads (with
  // --ppm alone not: it codes files with a PPM encoder of its own, not the batch's).
  const int threads = options.threads > 0 ? options.threads : processor_count();
  FileBatchPacker* packer = nullptr;
  AddBatch* batch = nullptr;
  const uint64_t batch_file_limit = ppm_blocks ? AddBatch::PPM_FILE_LIMIT : AddBatch::FILE_LIMIT;
  if (encoder != nullptr && !solid && !options.force_ppm && threads > 1) {
    const PpmSettings* ppm = ppm_blocks ? &options.ppm : nullptr;
    packer = new (std::nothrow) FileBatchPacker(*encoder, filters, options.level, ppm, threads, threads);
    batch = new (std::nothrow) AddBatch;
    if (packer == nullptr || batch == nullptr) report_memory_error();
  }
  PackOptions batch_options;
  batch_options.level = options.level;

  for (size_t i = 0; i < collector.count(); i++) {
    if (batch != nullptr && i >= batch->end()) {
      batch->fill_and_pack(collector, i, archive_full, *packer, batch_options, batch_file_limit);
    }
    const bool in_batch = batch != nullptr && i < batch->end();
    CollectedItem item;
    collector.item(i, item);
    if (is_same_file(item.path, archive_full)) continue;  // never the archive into itself
    EntryInfo info;
    info.name = item.name;
    info.is_dir = item.is_dir;
    info.attributes = item.attributes;
    set_entry_times(options.times, item, info);
    info.expected_size = item.size;
    if (options.encrypt && !item.is_dir) info.flags = FILE_ENCRYPTED;
    if (!options.quiet) {
      fputs("Adding ", stdout);
      print_wide(stdout, item.name);
      fputc('\n', stdout);
    }
    AddResult result;
    if (item.is_dir) {
      result = writer.add_directory(info);
    } else {
      char narrow[NAME_SIZE];
      narrow_name(item.path, narrow, sizeof(narrow));
      DiskFile own_source;
      DiskFile& source = in_batch && batch->slot(i).opened ? batch->slot(i).file : own_source;
      source.report_errors = false;  // a file that cannot be read is left out, not fatal
      if (!source.is_open() && !source.open(item.path, narrow)) {
        print_error_name("cannot open ", item.path);
        set_exit_code(EXIT_WARNING);
        continue;
      }
      FileSource data(source);
      if (encoder == nullptr || item.size == 0) {
        result = writer.add_file(info, data);
      } else if (in_batch && batch->was_packed(i)) {
        result = add_packed(writer, *encoder, filters, info, source, options, &stream_open, &batch->packed(i));
      } else {
        const bool ppm = options.force_ppm;
        if (ppm && ppm_encoder == nullptr) {
          ppm_encoder = new (std::nothrow) PpmBlockEncoder(options.ppm);
          if (ppm_encoder == nullptr) report_memory_error();
        }
        result = ppm ? add_packed(writer, *ppm_encoder, nullptr, info, source, options, &stream_open)
                     : add_packed(writer, *encoder, filters, info, source, options, &stream_open);
      }
    }
    if (result != ADD_OK) {
      print_error_name(result == ADD_TRUNCATED ? "changed while read, stored in part: " : "cannot store ",
                       item.path);
      set_exit_code(EXIT_WARNING);
    }
    if (result == ADD_OK || result == ADD_TRUNCATED) options.services.add_after(item);
  }
  options.services.end();
  writer.end_archive();
  delete batch;
  delete packer;
  delete filters;
  delete encoder;
  delete ppm_encoder;
  if (split) {
    if (int code = finish_volume_set(volume_set, options.quiet)) return code;
  } else if ((options.sfx_module != nullptr && !update_pe_header(output)) || !output.close()) {
    return EXIT_WRITE;
  }
  return error_reporter.exit_code;
}
