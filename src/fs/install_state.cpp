/*
 * Holds the front end's state in one global object that other modules share.
 */
#include "fs/install_state.h"

// Static storage zero-initializes this object, so run_state starts as RUN_ACTIVE, pointers are
// null and every char array is an empty string.
InstallState install_state;
