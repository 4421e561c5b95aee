# Tests of collecting (ostrascan-host collect, lines, archive, deliver), the
# same suite on SQLite and on a PostgreSQL server the test starts itself
# (pgserver.py; skipped when PostgreSQL 15 is not installed). Included by
# tests/host/CMakeLists.txt.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(kind sqlite pg)
  add_test(NAME host.collect.${kind}
    COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_LIST_DIR}/collect_test.py ${OSTRA_BIN_DIR} ${kind})
  set_tests_properties(host.collect.${kind} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()

# The host under faults: killed while the real program scans, the PostgreSQL
# server restarted, two hosts at once, a full disk, a database that refuses.
# OSTRA_SOAK=ON runs them longer.
set(host_faults_soak "")
if(OSTRA_SOAK)
  set(host_faults_soak --soak)
endif()
foreach(kind sqlite pg)
  add_test(NAME host.faults.${kind}
    COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_LIST_DIR}/faults_test.py ${OSTRA_BIN_DIR} ${kind}
            ${host_faults_soak})
  set_tests_properties(host.faults.${kind} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
endforeach()

# The cell reading, against the widths docs/files.md documents.
add_executable(host_records_tests ${CMAKE_CURRENT_LIST_DIR}/records_test.cpp)
target_link_libraries(host_records_tests PRIVATE ostra_host GTest::gtest_main)
target_compile_definitions(host_records_tests PRIVATE OSTRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
set_target_properties(host_records_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
ostra_warnings(host_records_tests)
gtest_discover_tests(host_records_tests DISCOVERY_MODE PRE_TEST)
