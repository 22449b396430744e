# Builds the user manual: cmake -DGROFF=... -DSOURCE=manual.ms -DOUTPUT=manual.pdf -P BuildManual.cmake
# groff's -ms macros, A4, written straight to PDF.
execute_process(
    COMMAND "${GROFF}" -ms -Tpdf -Kutf8 -dpaper=a4 -P-pa4 "${SOURCE}"
    OUTPUT_FILE "${OUTPUT}.part"
    ERROR_VARIABLE messages
    RESULT_VARIABLE result)

if(NOT result EQUAL 0 OR messages)
    file(REMOVE "${OUTPUT}.part")
    message(FATAL_ERROR "groff could not build the manual (${result}): ${messages}")
endif()

file(RENAME "${OUTPUT}.part" "${OUTPUT}")
