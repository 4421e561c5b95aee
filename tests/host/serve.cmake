# Tests of the supervisor's page: its text escaping, its access rules, and
# the page in a real headless Chromium (serve_browser_test.sh). Included by
# tests/host/CMakeLists.txt.
add_executable(host_page_tests ${CMAKE_CURRENT_LIST_DIR}/serve_text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve_auth_test.cpp)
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
