/*
 * Defines the single InstallState that the startup, script and user-interface code share.
 */
#include "startup/install_state.h"

InstallState install_state;
