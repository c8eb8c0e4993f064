// The module's load configuration. Its one purpose is DependentLoadFlags: Windows 10 and later
// then resolve the DLLs that the module's imports import from the system folder only, before
// any code of ours runs (restrict_library_search covers the loads after it). The linker does not
// fill the image's load-configuration entry; scripts/set_load_config.py does after the link.
#include <windows.h>

#include <stddef.h>

namespace {

// The first 64 bytes of IMAGE_LOAD_CONFIG_DIRECTORY32, the size a 32-bit image must give for
// the loaders of Windows XP and later to accept it. The fields after DependentLoadFlags (the
// security cookie) stay zero: the module has none.
struct LoadConfig32 {
  DWORD size;
  DWORD time_date_stamp;
  WORD major_version;
  WORD minor_version;
  DWORD global_flags_clear;
  DWORD global_flags_set;
  DWORD critical_section_default_timeout;
  DWORD decommit_free_block_threshold;
  DWORD decommit_total_free_threshold;
  DWORD lock_prefix_table;
  DWORD maximum_allocation_size;
  DWORD virtual_memory_threshold;
  DWORD process_heap_flags;
  DWORD process_affinity_mask;
  WORD csd_version;
  WORD dependent_load_flags;
  DWORD edit_list;
  DWORD security_cookie;
};
static_assert(sizeof(LoadConfig32) == 64, "the 64-byte load configuration");
static_assert(offsetof(LoadConfig32, dependent_load_flags) == 0x36, "DependentLoadFlags");

}  // namespace

extern "C" const LoadConfig32 _load_config_used;
extern "C" const LoadConfig32 _load_config_used = {
    sizeof(LoadConfig32), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x0800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */, 0, 0};
