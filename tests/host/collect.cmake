# Tests of collecting (ostrascan-host collect, lines, archive, deliver), the
# same suite on SQLite and on a PostgreSQL server the test starts itself
# (pgserver.py; skipped when PostgreSQL 15 is not installed). Included by
# tests/host/CMakeLists.txt.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(kind sqlite pg)
  add_test(NAME host.collect.${kind}
    COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_LIST_DIR}/collect_test.py ${OSTRA_BIN_DIR} ${kind})
  set_tests_properties(host.collect.${kind} PROPERTIES TIMEOUT 300)
endforeach()
