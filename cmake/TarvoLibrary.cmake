# tarvo_add_library(<folder> DEPS <targets...>)
# Builds every .cpp of the folder into the static library tarvo_<folder>. Includes are written from the
# repository root ("store/Table.h"), so the root is the public include directory.
function(tarvo_add_library folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
    if(sources)
        add_library(tarvo_${folder} STATIC ${sources})
        target_include_directories(tarvo_${folder} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
        target_link_libraries(tarvo_${folder} PUBLIC ${ARG_DEPS})
    else()
        add_library(tarvo_${folder} INTERFACE)
        target_include_directories(tarvo_${folder} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
        target_link_libraries(tarvo_${folder} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# tarvo_add_test(<name> DEPS <targets...>) builds every .cpp of the current folder into test_<name>
# and registers its cases with ctest. A case that needs minutes (multi-gigabyte files, 100,000 entries, kill
# loops, a second build, a heavy peer) has "Heavy" in its name: it carries the ctest label "slow", which
# ./test.sh runs in the release build only (`ctest -LE slow` leaves them out).
function(tarvo_add_test name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(test_${name} ${sources})
    target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} tarvo_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    # End-to-end cases run the real program through TARVO_EXE.
    if(TARGET TarvoBackup)
        add_dependencies(test_${name} TarvoBackup)
        target_compile_definitions(test_${name} PRIVATE TARVO_EXE="$<TARGET_FILE:TarvoBackup>")
    endif()
    set(environment "TARVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};TARVO_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared;TARVO_BINARY_DIR=${PROJECT_BINARY_DIR}")
    gtest_discover_tests(test_${name}
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "-*Heavy*"
        PROPERTIES ENVIRONMENT "${environment}")
    gtest_discover_tests(test_${name}
        DISCOVERY_TIMEOUT 60
        TEST_FILTER "*Heavy*"
        PROPERTIES ENVIRONMENT "${environment}" LABELS slow)
endfunction()
