# Extracts every text of the "brellconfig5" domain from the sources into OUTPUT.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h
    ${SOURCE_DIR}/exerciser/*.cpp ${SOURCE_DIR}/exerciser/*.h
    ${SOURCE_DIR}/settings/*.cpp ${SOURCE_DIR}/settings/*.h
    ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h
    ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h)
list(FILTER sources EXCLUDE REGEX "^platform/lingod/")
list(SORT sources)
execute_process(
    COMMAND ${XGETTEXT} --language=C++ --qt --from-code=UTF-8 --no-location --sort-output
            --keyword=lingod:2 --keyword=lingodc:2c,3 --keyword=lingodp:2,3
            # Placeholders are Qt's (%1): msgfmt --check then refuses a
            # translation that drops or adds one.
            --flag=lingod:2:qt-format --flag=lingodc:3:qt-format --flag=lingodp:2:qt-format
            --flag=lingodp:3:qt-format --package-name=brell
            --msgid-bugs-address=brell@invalid --output=${OUTPUT} ${sources}
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "xgettext failed")
endif()
