# Alternate data streams and security descriptors through zub.exe under Wine, one test per
# scenario (tests/wine/streams.sh; the host build runs the same scenarios natively).
foreach(scenario stream safe_name too_long encrypted acl)
  zub_wine_test(zub_streams_${scenario}_wine ${CMAKE_CURRENT_LIST_DIR}/streams.sh ${scenario} --wine $<TARGET_FILE:zub>)
  set_tests_properties(zub_streams_${scenario}_wine PROPERTIES TIMEOUT 120)
endforeach()
