# The supervisor's page (ostrascan-host serve): the serve*.cpp files come in
# with the subcommands' glob; the HTML writer, the code page conversion and
# the HTTP library are added here. Included by host/CMakeLists.txt.
pkg_check_modules(OSTRA_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_sources(ostra_host PRIVATE ${CMAKE_CURRENT_LIST_DIR}/html.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cp1252.cpp)
target_link_libraries(ostra_host PUBLIC PkgConfig::OSTRA_HTTPLIB)
