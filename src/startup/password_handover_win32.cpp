/*
 * Passes the password from the first copy to the elevated copy over a named pipe.
 * open_password_handover creates a single-instance outbound pipe with a random name before the
 * copy starts. hand_over_password waits, at most 10 s and only while the child lives, for a client
 * whose process id is the child's, writes the password once and closes the pipe; given no child,
 * it only closes the pipe. receive_password, run when the copy starts, opens the pipe named by -k
 * and stores what it reads in password_switch.
 */
#include "startup/password_handover.h"

#include <stdio.h>
#include <string.h>

#include "fs/install_state.h"
#include "fs/os.h"
#include "fs/secure_wipe.h"
#include "fs/strings.h"

namespace {

constexpr DWORD HANDOVER_TIMEOUT_MS = 10000;
constexpr DWORD REJECT_REMOTE_CLIENTS = 0x8;  // PIPE_REJECT_REMOTE_CLIENTS

using ClientProcessIdFunction = BOOL(WINAPI*)(HANDLE, PULONG);
using ProcessIdFunction = DWORD(WINAPI*)(HANDLE);

// Whether the process at the other end of the pipe is child. Systems that cannot tell (before
// Vista) take the first client.
bool client_is(HANDLE pipe, HANDLE child) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto client_id = reinterpret_cast<ClientProcessIdFunction>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "GetNamedPipeClientProcessId")));
  auto process_id =
      reinterpret_cast<ProcessIdFunction>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetProcessId")));
  // Either function missing means the client cannot be identified, so any client is accepted; a
  // failed id query counts as a mismatch.
  if (client_id == nullptr || process_id == nullptr) return true;
  ULONG client = 0;
  return client_id(pipe, &client) && client == process_id(child);
}

}  // namespace

PasswordHandover open_password_handover() {
  PasswordHandover handover = {INVALID_HANDLE_VALUE, {0}};
  if (install_state.password_switch[0] == 0) return handover;
  unsigned char random[16];
  if (!os::random_bytes(random, sizeof(random))) return handover;
  // The name is the prefix, the process id, "-" and 32 hex digits from the 16 random bytes:
  // process 1234 gives the prefix, then "1234-", then the digits.
  int length = snprintf(handover.name, sizeof(handover.name), "%s%lu-", PASSWORD_PIPE_PREFIX,
                        static_cast<unsigned long>(GetCurrentProcessId()));
  for (unsigned char byte : random)
    length += snprintf(handover.name + length, sizeof(handover.name) - length, "%02x", byte);
  // The first-instance flag makes creation fail if the name already exists; overlapped mode lets
  // the wait for a connection be bounded.
  const DWORD open_mode = PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED;
  handover.pipe = CreateNamedPipeA(handover.name, open_mode, PIPE_TYPE_BYTE | PIPE_WAIT | REJECT_REMOTE_CLIENTS,
                                   1, 256, 256, 0, nullptr);
  if (handover.pipe == INVALID_HANDLE_VALUE)  // systems that do not know the remote-client flag
    handover.pipe = CreateNamedPipeA(handover.name, open_mode, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 256, 256, 0, nullptr);
  // On failure the pipe stays invalid and the name is emptied.
  if (handover.pipe == INVALID_HANDLE_VALUE) handover.name[0] = 0;
  return handover;
}

void hand_over_password(PasswordHandover& handover, HANDLE child) {
  if (handover.pipe == INVALID_HANDLE_VALUE) return;
  // With no child there is no event, so the loop is skipped and the pipe is only closed.
  HANDLE connected = child != nullptr ? CreateEventA(nullptr, TRUE, FALSE, nullptr) : nullptr;
  const DWORD start = GetTickCount();
  while (connected != nullptr) {
    OVERLAPPED overlapped;
    ZeroMemory(&overlapped, sizeof(overlapped));
    overlapped.hEvent = connected;
    ResetEvent(connected);
    if (!ConnectNamedPipe(handover.pipe, &overlapped)) {
      DWORD error = GetLastError();
      if (error == ERROR_IO_PENDING) {
        // The deadline runs from the first attempt: after 3,000 ms spent, the next wait gets 7,000
        // ms. Unsigned subtraction keeps this right across a tick-count wrap.
        const DWORD spent = GetTickCount() - start;
        HANDLE events[2] = {connected, child};
        DWORD waited = spent < HANDOVER_TIMEOUT_MS
                           ? WaitForMultipleObjects(2, events, FALSE, HANDOVER_TIMEOUT_MS - spent)
                           : WAIT_TIMEOUT;
        // The child ending, the timeout or a failed wait cancels the pending connect and gives up.
        if (waited != WAIT_OBJECT_0) {
          CancelIo(handover.pipe);
          break;
        }
      } else if (error != ERROR_PIPE_CONNECTED) {
        break;
      }
    }
    if (client_is(handover.pipe, child)) {
      const char* password = install_state.password_switch;
      DWORD written = 0;
      OVERLAPPED write;
      ZeroMemory(&write, sizeof(write));
      write.hEvent = connected;
      ResetEvent(connected);
      if (WriteFile(handover.pipe, password, static_cast<DWORD>(strlen(password)), &written, &write) ||
          GetLastError() == ERROR_IO_PENDING)
        GetOverlappedResult(handover.pipe, &write, &written, TRUE);
      // Flushing waits until the client has read what was written, before the disconnect.
      FlushFileBuffers(handover.pipe);
      DisconnectNamedPipe(handover.pipe);
      break;
    }
    DisconnectNamedPipe(handover.pipe);  // somebody else: wait for the child
  }
  if (connected != nullptr) CloseHandle(connected);
  CloseHandle(handover.pipe);
  handover.pipe = INVALID_HANDLE_VALUE;
}

void receive_password() {
  InstallState& state = install_state;
  // Nothing is read without -k, and a password given with -p takes precedence.
  if (state.password_pipe[0] == 0 || state.password_switch[0] != 0) return;
  HANDLE pipe = CreateFileA(state.password_pipe, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // A busy pipe is waited for up to 10 s and opened once more.
  if (pipe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY &&
      WaitNamedPipeA(state.password_pipe, HANDOVER_TIMEOUT_MS))
    pipe = CreateFileA(state.password_pipe, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return;
  char received[PASSWORD_SIZE];
  DWORD length = 0, got = 0;
  // Reads until the buffer is full or a read fails or returns nothing, keeping one byte for the
  // terminator.
  while (length < sizeof(received) - 1 &&
         ReadFile(pipe, received + length, static_cast<DWORD>(sizeof(received) - 1 - length), &got, nullptr) &&
         got > 0)
    length += got;
  received[length] = 0;
  CloseHandle(pipe);
  copy_cut(state.password_switch, received, sizeof(state.password_switch));
  secure_wipe(received, sizeof(received));
}
