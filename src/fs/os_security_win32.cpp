// The Windows back end of the security calls: a security descriptor set through a handle that
// does not follow a link at the end of the name, with the privileges it needs enabled around
// that one call.
#include <windows.h>

#include "fs/os.h"

namespace os {

namespace {

// enable_privileges for one call: "SeSecurityPrivilege" (system access lists) and
// "SeRestorePrivilege" (any owner, and access whatever the file's list says) are enabled when
// the object is made and put back into their previous state when it goes, so that the process
// does not keep them for everything else it does.
class EnabledPrivileges {
 public:
  EnabledPrivileges() {
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token_)) {
      token_ = nullptr;
      return;
    }
    security_held_ = enable("SeSecurityPrivilege", previous_[0]);
    enable("SeRestorePrivilege", previous_[1]);
  }

  ~EnabledPrivileges() {
    if (!token_) return;
    // The previous state lists only what the call changed: nothing for a privilege that was
    // enabled already or is not assigned at all.
    for (TOKEN_PRIVILEGES& previous : previous_) {
      if (previous.PrivilegeCount > 0) AdjustTokenPrivileges(token_, FALSE, &previous, 0, nullptr, nullptr);
    }
    CloseHandle(token_);
  }

  EnabledPrivileges(const EnabledPrivileges&) = delete;
  EnabledPrivileges& operator=(const EnabledPrivileges&) = delete;

  bool security_held() const { return security_held_; }

 private:
  // True when the privilege is assigned to the process: AdjustTokenPrivileges succeeds also
  // for one that is not, and says so only through the last error.
  bool enable(const char* name, TOKEN_PRIVILEGES& previous) {
    previous.PrivilegeCount = 0;
    TOKEN_PRIVILEGES wanted;
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueA(nullptr, name, &wanted.Privileges[0].Luid)) return false;
    DWORD returned = 0;
    if (!AdjustTokenPrivileges(token_, FALSE, &wanted, sizeof(previous), &previous, &returned)) {
      previous.PrivilegeCount = 0;
      return false;
    }
    return GetLastError() == ERROR_SUCCESS;
  }

  HANDLE token_ = nullptr;
  TOKEN_PRIVILEGES previous_[2] = {};
  bool security_held_ = false;
};

// The system's own checks, on top of the portable ones the caller has made: valid, in the
// self-relative form, and no longer than the data holds.
bool acceptable(const void* descriptor, uint32_t length) {
  PSECURITY_DESCRIPTOR sd = const_cast<void*>(descriptor);
  if (!IsValidSecurityDescriptor(sd)) return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(sd, &control, &revision) || (control & SE_SELF_RELATIVE) == 0) return false;
  return GetSecurityDescriptorLength(sd) <= length;
}

template <typename Open>
bool set_security(Open open, const void* descriptor, uint32_t length, uint32_t parts) {
  if (!acceptable(descriptor, length)) {
    SetLastError(ERROR_INVALID_SECURITY_DESCR);
    return false;
  }
  EnabledPrivileges privileges;
  if (!privileges.security_held()) parts &= ~SECURITY_SACL;
  SECURITY_INFORMATION information = 0;
  DWORD access = 0;
  if (parts & SECURITY_OWNER) information |= OWNER_SECURITY_INFORMATION;
  if (parts & SECURITY_GROUP) information |= GROUP_SECURITY_INFORMATION;
  if (parts & SECURITY_DACL) information |= DACL_SECURITY_INFORMATION;
  if (parts & SECURITY_SACL) information |= SACL_SECURITY_INFORMATION;
  if (parts & (SECURITY_OWNER | SECURITY_GROUP)) access |= WRITE_OWNER;
  if (parts & SECURITY_DACL) access |= WRITE_DAC;
  if (parts & SECURITY_SACL) access |= ACCESS_SYSTEM_SECURITY;
  if (information == 0) return true;
  // Backup semantics open folders, and with the restore privilege they grant the access even
  // where the file's own list would not.
  HANDLE file = open(access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (file == INVALID_HANDLE_VALUE) return false;
  BOOL set = SetKernelObjectSecurity(file, information, const_cast<void*>(descriptor));
  DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(set ? ERROR_SUCCESS : error);
  return set != FALSE;
}

}  // namespace

bool set_file_security(const char* name, const void* descriptor, uint32_t length, uint32_t parts) {
  auto open = [name](DWORD access, DWORD share, DWORD flags) {
    return CreateFileA(name, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
  };
  return set_security(open, descriptor, length, parts);
}

bool set_file_security_wide(const char16_t* name, const void* descriptor, uint32_t length, uint32_t parts) {
  auto open = [name](DWORD access, DWORD share, DWORD flags) {
    return CreateFileW(reinterpret_cast<LPCWSTR>(name), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
  };
  return set_security(open, descriptor, length, parts);
}

}  // namespace os
