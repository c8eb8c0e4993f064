// InstallState: the front end's shared state, one zero-filled instance for the whole process.
#pragma once

#include "fs/strings.h"

enum RunState { RUN_ACTIVE = 0, RUN_CANCELLED = 1, RUN_CLOSING = 2 };

struct InstallState {
  char module_path[NAME_SIZE];
  void* instance;  // module handle
  void* icon;
  void* bitmap;
  char dest_switch[NAME_SIZE];
  char password_switch[PASSWORD_SIZE];
  char setup_params_switch[NAME_SIZE];
  bool elevated;
  int silent_mode;
  bool silent_switch;
  char* script_text;
  int script_length;
  // The archive has a comment, but it could not be read (CRC failure): the installation goes on
  // without its script, and the run must not end as a success (see read_script).
  bool script_damaged;
  char* html_text;
  char* license_text;
  bool log_started;
  bool temp_mode, save_path;
  bool temp_declined;
  // The TempMode folder this process created, the only one it may delete; empty when none.
  char temp_folder[NAME_SIZE];
  char script_path[NAME_SIZE];
  bool overwrite_all, skip_all;
  int run_state;
  int error_count;
  bool extracting;
  bool close_pending;
  bool in_fatal_wait;
  void* dialog;
  void* message_parent;
  void* child_process;
  char typed_password[PASSWORD_SIZE];
  // -k: the pipe an elevated copy reads its password from instead of its command line.
  char password_pipe[96];
};

// Every password pipe's name starts so: the switch cannot make the program open anything else.
constexpr const char* PASSWORD_PIPE_PREFIX = "\\\\.\\pipe\\zubsfx-password-";

extern InstallState install_state;
