// The script interpreter: every run walks the whole script and applies the commands that concern
// its phase. Settings land in install_state; dialogs and actions go through the ScriptHost.
#pragma once

#include "script/script_host.h"

// Phase numbers, in the order the installation runs them: 7, 0, 3, 1, 5, 2, 6, 4.
enum ScriptPhase {
  PHASE_INIT = 0,           // start dialog initialising: Text, Title, Path
  PHASE_READY = 1,          // after the license: TempMode's folder and question
  PHASE_CLEAN = 2,          // just before extraction: Delete
  PHASE_LICENSE = 3,        // inside the license dialog: License
  PHASE_EXIT = 4,           // after the start dialog has closed: Setup
  PHASE_PRE_EXTRACT = 5,    // on Install: Presetup
  PHASE_POST_EXTRACT = 6,   // after extraction: Shortcut
  PHASE_LOAD = 7,           // right after the script was read: TempMode, SavePath
};

// Interprets script (NUL-terminated; null or empty does nothing) for one phase.
void run_script_phase(ScriptHost& host, const char* script, int phase);

// Frees html_text and license_text, the texts the script collected.
void release_script_texts();
