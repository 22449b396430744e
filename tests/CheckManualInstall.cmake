# Installs the build into a folder of its own and checks that the manual lies
# with the factory data, where the plug-in's "Open Manual" looks for it:
# cmake -DBUILD=<build folder> -DDESTINATION=<scratch folder> -DFACTORY=<factory data folder>
#       -DMANUAL=<built manual> -P CheckManualInstall.cmake
file(REMOVE_RECURSE "${DESTINATION}")

execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${DESTINATION}" "${CMAKE_COMMAND}" --install "${BUILD}"
    OUTPUT_QUIET
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the install failed (${result})")
endif()

set(installed "${DESTINATION}${FACTORY}/Zelvanto 3 Manual.pdf")
if(NOT EXISTS "${installed}")
    message(FATAL_ERROR "no manual at ${installed}")
endif()

file(READ "${installed}" head LIMIT 5 HEX)   # "%PDF-"
file(SIZE "${installed}" size)
if(NOT head STREQUAL "255044462d" OR size LESS 5000)
    message(FATAL_ERROR "${installed} is no PDF document (${size} bytes)")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${installed}" "${MANUAL}" RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
    message(FATAL_ERROR "the installed manual is not the one built")
endif()

file(REMOVE_RECURSE "${DESTINATION}")
message(STATUS "The manual is installed with the factory data (${size} bytes)")
