# Tests of the supervisor's page: its text escaping, its access rules, and
# the page in a real headless Chromium (serve_browser_test.sh). Included by
# tests/host/CMakeLists.txt.
add_executable(host_page_tests ${CMAKE_CURRENT_LIST_DIR}/serve_text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve_auth_test.cpp ${CMAKE_CURRENT_LIST_DIR}/serve_backlog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve_page_test.cpp)
target_link_libraries(host_page_tests PRIVATE ostra_host GTest::gtest_main)
set_target_properties(host_page_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
ostra_warnings(host_page_tests)
gtest_discover_tests(host_page_tests DISCOVERY_MODE PRE_TEST)

if(TARGET ostra_platform)
  add_executable(host_page_codepage_tests ${CMAKE_CURRENT_LIST_DIR}/serve_codepage_test.cpp)
  target_link_libraries(host_page_codepage_tests PRIVATE ostra_host ostra_platform
    GTest::gtest_main)
  set_target_properties(host_page_codepage_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  ostra_warnings(host_page_codepage_tests)
  gtest_discover_tests(host_page_codepage_tests DISCOVERY_MODE PRE_TEST)
endif()

# The page in a real headless Chromium, on SQLite and on PostgreSQL (a
# server of the test's own, tests/host/pgserver.py). The screenshots stay in
# this build folder: serve-page-sqlite.png, serve-page-postgres.png.
find_package(Python3 COMPONENTS Interpreter)
find_program(OSTRA_CHROMIUM chromium)
if(Python3_FOUND AND TARGET ostrascan-host)
  foreach(kind sqlite postgres)
    set(option "")
    if(kind STREQUAL "postgres")
      set(option --postgres)
    endif()
    add_test(NAME host.page_in_browser.${kind}
      COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_LIST_DIR}/serve_browser_test.py
              --host $<TARGET_FILE:ostrascan-host> --out ${CMAKE_CURRENT_BINARY_DIR} ${option})
    set_tests_properties(host.page_in_browser.${kind} PROPERTIES TIMEOUT 300)
    if(OSTRA_CHROMIUM)
      set_tests_properties(host.page_in_browser.${kind} PROPERTIES
        ENVIRONMENT OSTRA_CHROMIUM=${OSTRA_CHROMIUM})
    endif()
  endforeach()
endif()

# The page's required weight held equal to the program's (util's amounts).
if(TARGET ostra_util)
  add_executable(host_page_required_tests ${CMAKE_CURRENT_LIST_DIR}/serve_required_test.cpp)
  target_link_libraries(host_page_required_tests PRIVATE ostra_host ostra_util GTest::gtest_main)
  target_include_directories(host_page_required_tests PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(host_page_required_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  ostra_warnings(host_page_required_tests)
  gtest_discover_tests(host_page_required_tests DISCOVERY_MODE PRE_TEST)
endif()
