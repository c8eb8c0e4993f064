# End-to-end tests of the Windows programs under Wine (included by tests/CMakeLists.txt in the
# win32 build, where zub_wine_test exists). All of them share the test run's prefix.

add_executable(resource_probe ${CMAKE_CURRENT_LIST_DIR}/resource_probe.cpp)
target_link_libraries(resource_probe PRIVATE comctl32)
# The texts are checked against the table the host build compiles in; a host test checks that
# table against the resource script.
target_include_directories(resource_probe PRIVATE ${PROJECT_SOURCE_DIR}/src)
add_dependencies(resource_probe zubsfx)

set(ZUB_EXPECT_RUN ${CMAKE_CURRENT_LIST_DIR}/expect-run.sh)
string(REPLACE "." "\\." ZUB_VERSION_PATTERN "${PROJECT_VERSION}")

zub_wine_test(zub_version_wine
  ${ZUB_EXPECT_RUN} --exit 0 --stdout "^zub ${ZUB_VERSION_PATTERN}$" -- $<TARGET_FILE:zub> --version)

# The exit code of a Windows program must come through Wine and the scripts unchanged, or every
# other check of an exit code here would prove nothing.
zub_wine_test(zub_bad_command_exit_code_wine
  ${ZUB_EXPECT_RUN} --exit 7 -- $<TARGET_FILE:zub> no-such-command)

# The resources of the module: string table, icon, bitmap, manifest, start dialog.
zub_wine_test(zubsfx_resources_wine
  resource_probe zubsfx.exe WORKING_DIRECTORY $<TARGET_FILE_DIR:zubsfx>)

set_tests_properties(zub_version_wine zub_bad_command_exit_code_wine zubsfx_resources_wine
                     PROPERTIES TIMEOUT 90)

# The installer end to end: installers made by zub.exe, driven through window messages by
# gui_driver.exe, results checked from the Linux side. One test per scenario.
add_executable(gui_driver ${CMAKE_CURRENT_LIST_DIR}/gui_driver.cpp)
target_link_libraries(gui_driver PRIVATE comctl32 gdi32 user32)
# Stand-ins for the programs and links of the installation actions.
add_executable(record_run ${CMAKE_CURRENT_LIST_DIR}/record_run.cpp)
add_executable(read_link ${CMAKE_CURRENT_LIST_DIR}/read_link.cpp)
target_link_libraries(read_link PRIVATE ole32 uuid)
add_dependencies(gui_driver record_run read_link)
set(ZUB_INSTALLER_SCENARIOS
  silent silent2 destination_with_spaces normal cancel_before_install cancel_during_extraction
  crc_error cannot_create password password_wrong password_cancel replace license_accept
  license_decline translation right_to_left not_accessible no_archive
  elevated_password setup_programs presetup delete shortcuts save_path temp_mode volumes)
foreach(scenario ${ZUB_INSTALLER_SCENARIOS})
  zub_wine_test(installer_${scenario}_wine ${CMAKE_CURRENT_LIST_DIR}/installer_gui.sh ${scenario}
    $<TARGET_FILE:zub> $<TARGET_FILE:zubsfx> $<TARGET_FILE:gui_driver>)
  set_tests_properties(installer_${scenario}_wine PROPERTIES TIMEOUT 180)
endforeach()

# No library from the installer's folder (tests/wine/planted_dlls.sh).
add_library(planted_marker SHARED ${CMAKE_CURRENT_LIST_DIR}/planted_marker.cpp)
set_target_properties(planted_marker PROPERTIES PREFIX "")
add_executable(bare_name_load ${CMAKE_CURRENT_LIST_DIR}/bare_name_load.cpp)
zub_wine_test(installer_planted_dlls_wine ${CMAKE_CURRENT_LIST_DIR}/planted_dlls.sh
  $<TARGET_FILE:zub> $<TARGET_FILE:zubsfx> $<TARGET_FILE:planted_marker> $<TARGET_FILE:bare_name_load>)
set_tests_properties(installer_planted_dlls_wine PROPERTIES TIMEOUT 300)
