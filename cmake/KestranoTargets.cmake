# Warnings and sanitizers for the project's own code only.
function(kestrano_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
  if(KESTRANO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(KESTRANO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports false "maybe uninitialized" inside std::regex/std::function once the
    # sanitizers instrument optimised code.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

if(KESTRANO_SANITIZE AND KESTRANO_TSAN)
  message(FATAL_ERROR "KESTRANO_SANITIZE and KESTRANO_TSAN cannot be combined")
endif()
if(KESTRANO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KESTRANO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# kestrano_add_library(<layer> SOURCES ... DEPS ...) -> static library kestrano_<layer>
function(kestrano_add_library layer)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(target kestrano_${layer})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  kestrano_set_warnings(${target})
endfunction()

# kestrano_add_test(<name> SOURCES ... DEPS ... [LABELS ...] [ENVIRONMENT ...] [TIMEOUT s])
# One executable per layer, registered with CTest as a whole so the suite stays fast to list.
function(kestrano_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(${name} PRIVATE
    KESTRANO_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
  kestrano_set_warnings(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  kestrano_register_test(${name} ${name} "${ARG_TIMEOUT}" "${ARG_LABELS}" "${ARG_ENVIRONMENT}")
endfunction()

# One CTest entry running `executable` with the project's timeout, labels and environment.
function(kestrano_register_test name executable timeout labels environment)
  add_test(NAME ${name} COMMAND ${executable} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
  if(KESTRANO_SANITIZE)
    # System libraries (fontconfig under Qt) keep caches until exit; only our leaks count.
    list(APPEND environment
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  endif()
  if(environment)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
  endif()
endfunction()

# kestrano_add_test_variant(<name> <executable> [LABELS ...] [ENVIRONMENT ...])
# One more CTest run of an existing test executable under another environment.
function(kestrano_add_test_variant name executable)
  cmake_parse_arguments(ARG "" "" "LABELS;ENVIRONMENT" ${ARGN})
  kestrano_register_test(${name} ${executable} 600 "${ARG_LABELS}" "${ARG_ENVIRONMENT}")
endfunction()

# kestrano_add_script_test(<name> SCRIPT <file.sh> [ARGS ...] [LABELS ...] [ENVIRONMENT ...]
#                          [TIMEOUT s])
# A bash script as one CTest entry, with the timeout, labels and environment the executables get.
function(kestrano_add_script_test name)
  cmake_parse_arguments(ARG "" "SCRIPT;TIMEOUT" "ARGS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND bash "${ARG_SCRIPT}" ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()
