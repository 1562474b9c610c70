# Installs the build tree into a fresh prefix, builds the consumer project
# against it through both the CMake package and pkg-config, and runs it; then
# builds the example application against the same prefix.
# Expects BUILD_DIR, SOURCE_DIR, EXAMPLE_DIR, WRONG_FLAVOUR_DIR, WORK_DIR, the flavour's QT_MAJOR_VERSION,
# PACKAGE, PC_MODULE and LIBRARY_NAME, VERSION, and optionally CXX_FLAGS.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed:\n${output}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
message(STATUS "installed headers: ${headers}")

file(GLOB_RECURSE pcfile ${prefix}/*/${PC_MODULE}.pc)
get_filename_component(pcdir "${pcfile}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pcdir}")
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DBRELL_PACKAGE=${PACKAGE} -DBRELL_PC_MODULE=${PC_MODULE} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

file(WRITE ${WORK_DIR}/data/tidings5/consumer.brellrc "[Event/hello]\nName=Hello\nAction=Popup\n")
set(ENV{XDG_DATA_DIRS} ${WORK_DIR}/data)
set(ENV{XDG_CONFIG_HOME} ${WORK_DIR}/config)
set(ENV{XDG_DATA_HOME} ${WORK_DIR}/datahome)
file(GLOB_RECURSE libraries ${prefix}/*/lib${LIBRARY_NAME}.so.*)
list(GET libraries 0 library)
get_filename_component(libdir "${library}" DIRECTORY)
set(ENV{LD_LIBRARY_PATH} ${libdir})
# The library finds the catalogues of the tree it is installed in, not those
# of the prefix it was configured for.
unset(ENV{BRELL_LOCALEDIR})
set(ENV{LC_ALL} C.UTF-8)
set(ENV{LANGUAGE} de)
foreach(program consumer consumer-pkgconfig)
    run(${WORK_DIR}/build/${program})
    if(NOT output MATCHES "events: 1" OR NOT output MATCHES "title: Benachrichtigungen einrichten"
       OR NOT output MATCHES "qt: ${QT_MAJOR_VERSION}\\." OR NOT output MATCHES "version: ${VERSION} ")
        message(FATAL_ERROR "${program} printed: ${output}")
    endif()
endforeach()

# Without Qt's versionless targets, as a project may ask of Qt.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build-versioned -DCMAKE_PREFIX_PATH=${prefix}
    -DBRELL_PACKAGE=${PACKAGE} -DBRELL_PC_MODULE=${PC_MODULE} -DQT_NO_CREATE_VERSIONLESS_TARGETS=ON
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build-versioned --target consumer)

# A project of the other Qt that asks for this flavour is told which to use,
# where the other Qt is installed.
if(QT_MAJOR_VERSION STREQUAL 5)
    set(other_qt Qt6)
    set(other_package BrellConfigQt6)
else()
    set(other_qt Qt5)
    set(other_package BrellConfig)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WRONG_FLAVOUR_DIR} -B ${WORK_DIR}/probe-other-qt
                        -DPROJECT_QT=${other_qt}
    RESULT_VARIABLE other_qt_missing OUTPUT_QUIET ERROR_QUIET)
if(other_qt_missing)
    message(STATUS "${other_qt} is not installed: the check of a project of ${other_qt} is left out")
else()
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${WRONG_FLAVOUR_DIR} -B ${WORK_DIR}/wrong-flavour
                            -DCMAKE_PREFIX_PATH=${prefix} -DPROJECT_QT=${other_qt} -DBRELL_PACKAGE=${PACKAGE}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    # CMake wraps the message's lines.
    string(REGEX REPLACE "[ \n]+" " " output "${output}")
    if(result EQUAL 0 OR NOT output MATCHES "find_package\\(${other_package}\\) instead")
        message(FATAL_ERROR "a ${other_qt} project asking for ${PACKAGE} was not told to use ${other_package}:\n${output}")
    endif()
endif()

run(${CMAKE_COMMAND} -S ${EXAMPLE_DIR} -B ${WORK_DIR}/example -DCMAKE_PREFIX_PATH=${prefix}
    -DQT_MAJOR_VERSION=${QT_MAJOR_VERSION} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/example)
