# The supervisor's page (ostrascan-host serve): the HTML writer, the access
# rules, the page and its HTTP server, in a library of their own that the
# host program links and the page's tests use. Included by host/CMakeLists.txt.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OSTRA_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

set(ostra_host_page_sources cp1252.cpp html.cpp serve_auth.cpp serve_chart.cpp serve_page.cpp
  serve_http.cpp)
list(TRANSFORM ostra_host_page_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_library(ostra_host_page STATIC ${ostra_host_page_sources})
target_include_directories(ostra_host_page PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(ostra_host_page PUBLIC PkgConfig::OSTRA_HTTPLIB Threads::Threads)
ostra_warnings(ostra_host_page)
