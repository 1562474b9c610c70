# Fails when a text of the sources is missing from the template or has no
# translation in a catalogue. Expects SOURCE_DIR, XGETTEXT, MSGCMP, WORK_DIR, LANGUAGES.
set(extracted ${WORK_DIR}/extracted.pot)
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DXGETTEXT=${XGETTEXT} -DOUTPUT=${extracted}
                        -P ${SOURCE_DIR}/po/extract.cmake
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "extracting the texts failed")
endif()
execute_process(COMMAND ${MSGCMP} --use-untranslated ${SOURCE_DIR}/po/brellconfig5.pot ${extracted}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "po/brellconfig5.pot misses texts of the sources (build the update-pot target)")
endif()
foreach(language IN LISTS LANGUAGES)
    execute_process(COMMAND ${MSGCMP} ${SOURCE_DIR}/po/${language}.po ${extracted} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "po/${language}.po misses translations of texts of the sources")
    endif()
endforeach()
