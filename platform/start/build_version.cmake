# Writes build_version.h: the program's version (the project's) and the
# source it was built from (git describe of the source tree, or "an unknown
# source" outside a git checkout). Run at every build; the header changes
# only when one of them does, so nothing is rebuilt without need.
#   cmake -DSOURCE=dir -DOUTPUT=file -DVERSION=x.y -P build_version.cmake
execute_process(COMMAND git describe --always --dirty
                WORKING_DIRECTORY ${SOURCE}
                OUTPUT_VARIABLE source_id OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed ERROR_QUIET)
if(failed OR source_id STREQUAL "")
  set(source_id "an unknown source")
else()
  set(source_id "commit ${source_id}")
endif()
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT
"// Made by build_version.cmake at build time: do not edit.
#pragma once
#define OSTRA_VERSION \"${VERSION}\"
#define OSTRA_BUILD_SOURCE \"${source_id}\"
")
