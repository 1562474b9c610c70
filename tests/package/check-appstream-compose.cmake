# Installs the build tree into a fresh prefix and composes the software
# centres' catalogue from it, as a distribution's archive does: every
# program's metainfo must find its desktop entry and its icon. Expects
# BUILD_DIR, WORK_DIR and APPSTREAMCLI.
file(REMOVE_RECURSE ${WORK_DIR})
set(root ${WORK_DIR}/root)
include(${CMAKE_CURRENT_LIST_DIR}/install-build.cmake)
install_build(${BUILD_DIR} ${root}/usr)
execute_process(COMMAND ${APPSTREAMCLI} compose --no-net --no-color --origin=brell
        --result-root=${WORK_DIR}/result --hints-dir=${WORK_DIR}/hints ${root}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
# It lists each problem under the component as "E: tag" (or W:, I:).
if(NOT result EQUAL 0 OR output MATCHES "(^|\n) *[EW]: ")
    message(FATAL_ERROR "The catalogue could not be composed cleanly:\n${output}")
endif()
file(GLOB_RECURSE icons RELATIVE ${WORK_DIR}/result ${WORK_DIR}/result/*.png)
foreach(program brelltest brellsettings)
    if(NOT "${icons}" MATCHES "org\\.example\\.brell\\.${program}\\.png")
        message(FATAL_ERROR "The catalogue has no icon of ${program}: ${icons}")
    endif()
endforeach()
