# Flags for the Windows builds: small, no exceptions, no RTTI, static runtime, unused sections dropped.
add_compile_definitions(WINVER=0x0501 _WIN32_WINNT=0x0501 _WIN32_IE=0x0600 WIN32_LEAN_AND_MEAN NOMINMAX)
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-cast-function-type)
add_link_options(-static -static-libgcc -static-libstdc++)

add_library(zub_small_code INTERFACE)
# No -fdata-sections: this compiler gives every zero-filled variable with a section of its own a
# .data section, and the module's 35 KB of zero-filled tables and buffers would be stored in the
# file instead of in .bss.
target_compile_options(zub_small_code INTERFACE
  -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -ffunction-sections)
target_link_options(zub_small_code INTERFACE -Wl,--gc-sections -s)
