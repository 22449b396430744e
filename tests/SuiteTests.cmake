# Read by ctest before it runs anything: one ctest entry for each GoogleTest
# suite of a test executable (`Suite.*` in one process), found by asking the
# executable for its list. A process per case spent most of a run starting the
# framework again and again; a suite's cases share one start. Cases that need a
# process of their own get one from GoogleTest itself (death tests fork), and
# the journeys, which need an X server of their own, are left to their own
# entries.

function(zv3_add_suites executable working_directory)
    get_filename_component(name "${executable}" NAME)
    if(NOT EXISTS "${executable}")
        add_test("${name}_NOT_BUILT" "${executable}")
        return()
    endif()

    execute_process(COMMAND "${executable}" --gtest_list_tests
                    WORKING_DIRECTORY "${working_directory}"
                    OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 120)
    if(NOT result EQUAL 0)
        add_test("${name}_CANNOT_LIST" "${executable}" --gtest_list_tests)
        return()
    endif()

    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
        # A suite's line starts in the first column: "Suite." or
        # "Prefix/Suite.  # TypeParam = ..."; its cases are indented.
        if(line MATCHES "^([^ #][^ ]*)\\.")
            set(suite "${CMAKE_MATCH_1}")
            if(NOT suite MATCHES "^Journey")
                add_test("${suite}" "${executable}" "--gtest_filter=${suite}.*")
                set_tests_properties("${suite}" PROPERTIES WORKING_DIRECTORY "${working_directory}" TIMEOUT 900)
            endif()
        endif()
    endforeach()
endfunction()
