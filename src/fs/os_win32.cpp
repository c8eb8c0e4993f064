// The Windows back end of os.h (everything but the code pages): thin forwards to the API.
#include <windows.h>
#include <io.h>

#include <ntsecapi.h>

#include "fs/os.h"

namespace os {

namespace {

LPCWSTR wide_name(const char16_t* name) { return reinterpret_cast<LPCWSTR>(name); }
// FileHandle carries the HANDLE value unchanged, so the cast in each direction gives back the same
// handle.
HANDLE to_handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// This splits a count of 100 ns ticks into the two 32-bit halves of FILETIME, and from_filetime
// joins them again; for example, 0x0000000100000002 becomes low 2 and high 1.
FILETIME to_filetime(uint64_t time) {
  FILETIME result;
  result.dwLowDateTime = static_cast<DWORD>(time);
  result.dwHighDateTime = static_cast<DWORD>(time >> 32);
  return result;
}

uint64_t from_filetime(const FILETIME& time) {
  return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// ACCESS_ATTRIBUTES grants reading and writing attributes together; with no bits set, the access
// is 0.
DWORD desired_access(uint32_t access) {
  return ((access & ACCESS_READ) ? GENERIC_READ : 0) | ((access & ACCESS_WRITE) ? GENERIC_WRITE : 0) |
         ((access & ACCESS_ATTRIBUTES) ? FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES : 0);
}

DWORD share_mode(uint32_t share) {
  return ((share & SHARE_READ) ? FILE_SHARE_READ : 0) | ((share & SHARE_WRITE) ? FILE_SHARE_WRITE : 0);
}

// Every disposition other than create-always opens an existing file only, so the open fails when
// the file is missing.
DWORD creation_disposition(uint32_t disposition) {
  return disposition == DISPOSITION_CREATE_ALWAYS ? CREATE_ALWAYS : OPEN_EXISTING;
}

// Only these three flags are passed on; every other bit is dropped.
DWORD flags_and_attributes(uint32_t flags) {
  return ((flags & FLAG_SEQUENTIAL_SCAN) ? FILE_FLAG_SEQUENTIAL_SCAN : 0) |
         ((flags & FLAG_BACKUP_SEMANTICS) ? FILE_FLAG_BACKUP_SEMANTICS : 0) |
         ((flags & FLAG_OPEN_REPARSE_POINT) ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
}

// The narrow and wide find records share these field names, so one template serves both; the size
// joins the two 32-bit halves.
template <typename FindDataT>
void copy_common(const FindDataT& found, FindData* data) {
  data->attributes = found.dwFileAttributes;
  data->creation_time = from_filetime(found.ftCreationTime);
  data->access_time = from_filetime(found.ftLastAccessTime);
  data->modification_time = from_filetime(found.ftLastWriteTime);
  data->size = static_cast<uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
}

void copy_found(const WIN32_FIND_DATAA& found, FindData* data) {
  copy_common(found, data);
  // lstrcpynA cuts to fit and always terminates. Clearing name_wide shows the caller which of the
  // two names was filled.
  lstrcpynA(data->name, found.cFileName, sizeof(data->name));
  data->name_wide[0] = 0;
  lstrcpynA(data->short_name, found.cAlternateFileName, sizeof(data->short_name));
}

void copy_found(const WIN32_FIND_DATAW& found, FindData* data) {
  copy_common(found, data);
  // 260 units is the length of cFileName. The long name stays wide, while the short name is
  // converted into the ANSI page.
  lstrcpynW(reinterpret_cast<LPWSTR>(data->name_wide), found.cFileName, 260);
  data->name[0] = 0;
  if (WideCharToMultiByte(CP_ACP, 0, found.cAlternateFileName, -1, data->short_name,
                          sizeof(data->short_name), nullptr, nullptr) == 0) {
    // A failed conversion leaves the short name empty rather than half written.
    data->short_name[0] = 0;
  }
}

// NtSetInformationFile with FileBasicInformation sets attributes through a handle on every NT
// system (SetFileInformationByHandle came with Vista); times of 0 stay as they are.
struct FileBasicInformation {
  // This mirrors the native layout: four 64-bit times, then the attribute word.
  LARGE_INTEGER creation, last_access, last_write, change;
  ULONG attributes;
};
// The call fills this block; nothing here reads it.
struct IoStatusBlock {
  LONG status;
  ULONG_PTR information;
};
using NtSetInformationFileFn = LONG(WINAPI*)(HANDLE, IoStatusBlock*, void*, ULONG, ULONG);
// This is the information-class number the native call expects for the basic information layout
// above.
constexpr ULONG FILE_BASIC_INFORMATION_CLASS = 4;

// The lookup runs once; a missing export is remembered as null, so later calls fail at once
// without searching again.
NtSetInformationFileFn nt_set_information_file() {
  static bool looked_up = false;
  static NtSetInformationFileFn function = nullptr;
  if (!looked_up) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll) function = reinterpret_cast<NtSetInformationFileFn>(GetProcAddress(ntdll, "NtSetInformationFile"));
    looked_up = true;
  }
  return function;
}

}  // namespace

// Functions here report failure through this value, as the Windows calls set it.
uint32_t last_error() { return GetLastError(); }
void set_last_error(uint32_t code) { SetLastError(code); }

// Asked once; the answer cannot change while the process runs.
int windows_nt_major() {
  // The version stays 0 when GetVersionExA fails or the platform is not NT.
  static bool known = false;
  static int major = 0;
  if (!known) {
    OSVERSIONINFOA info;
    ZeroMemory(&info, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    if (GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
      major = static_cast<int>(info.dwMajorVersion);
    }
    known = true;
  }
  return major;
}

// These are 32-bit milliseconds, so the count wraps after about 49.7 days.
uint32_t tick_count() { return GetTickCount(); }

FileHandle create_file(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                       uint32_t flags) {
  // On failure, INVALID_HANDLE_VALUE comes back cast to FileHandle.
  HANDLE h = CreateFileA(name, desired_access(access), share_mode(share), nullptr,
                         creation_disposition(disposition), flags_and_attributes(flags), nullptr);
  return reinterpret_cast<FileHandle>(h);
}

FileHandle create_file_wide(const char16_t* name, uint32_t access, uint32_t share,
                            uint32_t disposition, uint32_t flags) {
  HANDLE h = CreateFileW(wide_name(name), desired_access(access), share_mode(share), nullptr,
                         creation_disposition(disposition), flags_and_attributes(flags), nullptr);
  return reinterpret_cast<FileHandle>(h);
}

bool close_file(FileHandle file) { return CloseHandle(to_handle(file)) != FALSE; }

bool read_file(FileHandle file, void* buffer, uint32_t count, uint32_t* done) {
  DWORD moved = 0;
  BOOL ok = ReadFile(to_handle(file), buffer, count, &moved, nullptr);
  *done = moved;
  return ok != FALSE;
}

bool write_file(FileHandle file, const void* buffer, uint32_t count, uint32_t* done) {
  DWORD moved = 0;
  BOOL ok = WriteFile(to_handle(file), buffer, count, &moved, nullptr);
  *done = moved;
  return ok != FALSE;
}

// INVALID_SET_FILE_POINTER is also a valid low half, so only a nonzero last error means failure.
bool set_file_pointer(FileHandle file, int64_t offset, int origin, int64_t* new_position) {
  // An origin outside 0..2 is treated as the start of the file.
  static const DWORD methods[3] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  // The high half goes in and out through a pointer; for example, an offset of 0x100000010 is
  // passed as low 0x10 and high 1.
  LONG high = static_cast<LONG>(offset >> 32);
  // The error is cleared first, so a stale error left by an earlier call cannot pass for a failure
  // of this one.
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(to_handle(file), static_cast<LONG>(offset & 0xFFFFFFFF), &high,
                             methods[origin < 0 || origin > 2 ? 0 : origin]);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  // The position is reported only when the caller asks for it, joined from the returned high and
  // low halves.
  if (new_position) *new_position = static_cast<int64_t>(static_cast<uint64_t>(static_cast<DWORD>(high)) << 32 | low);
  return true;
}

bool set_end_of_file(FileHandle file) { return SetEndOfFile(to_handle(file)) != FALSE; }

bool is_character_device_or_pipe(FileHandle file) {
  DWORD type = GetFileType(to_handle(file));
  // A failed GetFileType reports FILE_TYPE_UNKNOWN, so a failure gives false here.
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

bool set_file_times(FileHandle file, const uint64_t* creation, const uint64_t* access,
                    const uint64_t* modification) {
  FILETIME c, a, m;
  // Only the times given are converted; a missing one is passed as null, which SetFileTime leaves
  // unchanged.
  if (creation) c = to_filetime(*creation);
  if (access) a = to_filetime(*access);
  if (modification) m = to_filetime(*modification);
  return SetFileTime(to_handle(file), creation ? &c : nullptr, access ? &a : nullptr,
                     modification ? &m : nullptr) != FALSE;
}

bool get_file_info(FileHandle file, uint32_t* attributes, uint64_t* creation, uint64_t* access,
                   uint64_t* modification) {
  BY_HANDLE_FILE_INFORMATION info;
  // All four outputs must be valid pointers; they are written only when the query succeeds.
  if (!GetFileInformationByHandle(to_handle(file), &info)) return false;
  *attributes = info.dwFileAttributes;
  *creation = from_filetime(info.ftCreationTime);
  *access = from_filetime(info.ftLastAccessTime);
  *modification = from_filetime(info.ftLastWriteTime);
  return true;
}

// This sets attributes through an already open handle, where SetFileAttributes needs a name.
bool set_file_attributes(FileHandle file, uint32_t attributes) {
  NtSetInformationFileFn set_information = nt_set_information_file();
  if (!set_information) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
  }
  FileBasicInformation info;
  // Zeroing the structure sets all four times to 0, so none of them changes.
  ZeroMemory(&info, sizeof(info));
  // 0 would mean "unchanged" here; SetFileAttributes adds the same bit for the same reason.
  info.attributes = attributes | FILE_ATTRIBUTE_NORMAL;
  IoStatusBlock status;
  LONG result = set_information(to_handle(file), &status, &info, sizeof(info), FILE_BASIC_INFORMATION_CLASS);
  // A negative status means failure; every such status is reported as access denied, without
  // translating it.
  if (result < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

bool delete_file(const char* name) { return DeleteFileA(name) != FALSE; }
bool delete_file_wide(const char16_t* name) { return DeleteFileW(wide_name(name)) != FALSE; }
bool move_file(const char* from, const char* to) { return MoveFileA(from, to) != FALSE; }

// A failure gives INVALID_FILE_ATTRIBUTES.
uint32_t get_attributes(const char* name) { return GetFileAttributesA(name); }
uint32_t get_attributes_wide(const char16_t* name) { return GetFileAttributesW(wide_name(name)); }
bool set_attributes(const char* name, uint32_t attributes) {
  return SetFileAttributesA(name, attributes) != FALSE;
}
bool set_attributes_wide(const char16_t* name, uint32_t attributes) {
  return SetFileAttributesW(wide_name(name), attributes) != FALSE;
}

bool create_directory(const char* name) { return CreateDirectoryA(name, nullptr) != FALSE; }
bool create_directory_wide(const char16_t* name) {
  return CreateDirectoryW(wide_name(name), nullptr) != FALSE;
}

// If size is too small, the result is the length needed including the terminator. Otherwise it is
// the length copied without the terminator, and 0 means failure.
uint32_t full_path_name(const char* name, char* out, uint32_t size) {
  return GetFullPathNameA(name, size, out, nullptr);
}

FindHandle find_first(const char* name, FindData* data) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(name, &found);
  // On failure, data is left untouched.
  if (search != INVALID_HANDLE_VALUE) copy_found(found, data);
  return reinterpret_cast<FindHandle>(search);
}

FindHandle find_first_wide(const char16_t* name, FindData* data) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide_name(name), &found);
  if (search != INVALID_HANDLE_VALUE) copy_found(found, data);
  return reinterpret_cast<FindHandle>(search);
}

bool find_next(FindHandle search, FindData* data) {
  WIN32_FIND_DATAA found;
  // The end of the search also returns false, with ERROR_NO_MORE_FILES as the last error.
  if (!FindNextFileA(reinterpret_cast<HANDLE>(search), &found)) return false;
  copy_found(found, data);
  return true;
}

bool find_next_wide(FindHandle search, FindData* data) {
  WIN32_FIND_DATAW found;
  if (!FindNextFileW(reinterpret_cast<HANDLE>(search), &found)) return false;
  copy_found(found, data);
  return true;
}

void find_close(FindHandle search) {
  // The invalid handle is skipped, so the search can be closed even after a failed find_first.
  if (search != INVALID_FIND) FindClose(reinterpret_cast<HANDLE>(search));
}

bool file_time_to_local(uint64_t utc, uint64_t* local) {
  FILETIME in = to_filetime(utc), out;
  // FileTimeToLocalFileTime applies the zone's current bias, daylight saving included, not the
  // bias in force at the given moment.
  if (!FileTimeToLocalFileTime(&in, &out)) return false;
  *local = from_filetime(out);
  return true;
}

bool local_to_file_time(uint64_t local, uint64_t* utc) {
  FILETIME in = to_filetime(local), out;
  if (!LocalFileTimeToFileTime(&in, &out)) return false;
  *utc = from_filetime(out);
  return true;
}

bool file_time_to_system_time(uint64_t time, SystemTime* out) {
  FILETIME in = to_filetime(time);
  SYSTEMTIME st;
  // A time beyond what SYSTEMTIME can hold makes the conversion fail.
  if (!FileTimeToSystemTime(&in, &st)) return false;
  out->year = st.wYear;
  out->month = st.wMonth;
  out->weekday = st.wDayOfWeek;
  out->day = st.wDay;
  out->hour = st.wHour;
  out->minute = st.wMinute;
  out->second = st.wSecond;
  out->milliseconds = st.wMilliseconds;
  return true;
}

bool system_time_to_file_time(const SystemTime& time, uint64_t* out) {
  SYSTEMTIME st;
  st.wYear = time.year;
  st.wMonth = time.month;
  // SystemTimeToFileTime ignores the weekday; a field out of range makes it fail.
  st.wDayOfWeek = time.weekday;
  st.wDay = time.day;
  st.wHour = time.hour;
  st.wMinute = time.minute;
  st.wSecond = time.second;
  st.wMilliseconds = time.milliseconds;
  FILETIME result;
  if (!SystemTimeToFileTime(&st, &result)) return false;
  *out = from_filetime(result);
  return true;
}

bool set_environment_variable(const char* name, const char* value) {
  return SetEnvironmentVariableA(name, value) != FALSE;
}

uint32_t get_environment_variable(const char* name, char* out, uint32_t size) {
  // It returns the length without the terminator on success, the size needed including the
  // terminator when out is too small, and 0 when the variable is missing.
  return GetEnvironmentVariableA(name, out, size);
}

// ExitProcess does not return.
void exit_process(uint32_t code) { ExitProcess(code); }

// RtlGenRandom, exported by advapi32 as SystemFunction036 since Windows XP.
bool random_bytes(void* buffer, size_t size) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    // The length passed on is a ULONG, narrower than size_t on 64-bit builds, so the buffer is
    // filled in chunks of at most 0x10000 bytes; for example, 150000 bytes go as 65536, 65536 and
    // 18928.
    ULONG chunk = size > 0x10000 ? 0x10000 : static_cast<ULONG>(size);
    if (!RtlGenRandom(out, chunk)) return false;
    out += chunk;
    size -= chunk;
  }
  return true;
}

bool is_terminal(int fd) {
  // _isatty holds for any character device, the null device included; only a console has a mode.
  DWORD mode = 0;
  // _get_osfhandle gives INVALID_HANDLE_VALUE for a descriptor that is not open.
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != FALSE;
}

}  // namespace os
