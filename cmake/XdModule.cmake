# Module and test helpers.
#
# Every folder under src/ is one static library declared with xd_module(), naming its layer.
# xd_check_layers() then refuses any link that points the wrong way (see the layer table in
# DESIGN.md): the layering is enforced at configure time, not left to review.

set(XD_SRC ${PROJECT_SOURCE_DIR}/src)

# Which layers a layer may link.
set(XD_ALLOW_toolkit toolkit)
set(XD_ALLOW_platform_api "")
set(XD_ALLOW_domain toolkit platform_api domain)
set(XD_ALLOW_images toolkit platform_api domain images)
set(XD_ALLOW_backend toolkit platform_api backend)
set(XD_ALLOW_app toolkit platform_api domain images backend app)
set(XD_ALLOW_program toolkit platform_api domain images backend app program)
# Layers that must stay free of Qt and X11.
set(XD_PURE_LAYERS toolkit platform_api domain)

# xd_add_existing_subdirs(<dir>...): add each folder that has a CMakeLists.txt, so a module
# appears in the build as soon as it has content.
function(xd_add_existing_subdirs)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# xd_add_child_dirs(): add every direct sub-folder of the current folder that has a CMakeLists.txt.
function(xd_add_child_dirs)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir IN LISTS children)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# xd_module(<name> LAYER <layer> [QT] [HEADER_ONLY] SOURCES <files> DEPS <targets>)
# Defines the target xd_<name>. QT modules are skipped when XD_GUI is off.
function(xd_module name)
  cmake_parse_arguments(M "QT;HEADER_ONLY" "LAYER" "SOURCES;DEPS" ${ARGN})
  if(M_QT AND NOT XD_GUI)
    return()
  endif()
  if(NOT DEFINED XD_ALLOW_${M_LAYER})
    message(FATAL_ERROR "xd_module(${name}): unknown layer '${M_LAYER}'")
  endif()
  set(target xd_${name})
  if(M_HEADER_ONLY)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${XD_SRC})
    target_link_libraries(${target} INTERFACE ${M_DEPS})
  else()
    add_library(${target} STATIC ${M_SOURCES})
    target_include_directories(${target} PUBLIC ${XD_SRC})
    target_link_libraries(${target} PUBLIC ${M_DEPS} PRIVATE xd_flags)
    if(M_QT)
      set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY XD_MODULES ${target})
  set_property(GLOBAL PROPERTY XD_LAYER_${target} ${M_LAYER})
  set_property(GLOBAL PROPERTY XD_DEPS_${target} "${M_DEPS}")
endfunction()

# xd_program(<name> LAYER <app|program> [QT] SOURCES <files> DEPS <targets>)
function(xd_program name)
  cmake_parse_arguments(M "QT" "LAYER" "SOURCES;DEPS" ${ARGN})
  if(M_QT AND NOT XD_GUI)
    return()
  endif()
  add_executable(${name} ${M_SOURCES})
  target_link_libraries(${name} PRIVATE ${M_DEPS} xd_flags)
  if(M_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  endif()
  set_property(GLOBAL APPEND PROPERTY XD_MODULES ${name})
  set_property(GLOBAL PROPERTY XD_LAYER_${name} ${M_LAYER})
  set_property(GLOBAL PROPERTY XD_DEPS_${name} "${M_DEPS}")
endfunction()

# xd_test(<name> LABEL <label> [QT] [X11] SOURCES <files> DEPS <targets>)
# One GoogleTest executable; its tests are discovered when CTest runs, never at build time.
# QT tests get the offscreen platform; X11 tests run under xvfb-run on the xcb platform.
function(xd_test name)
  cmake_parse_arguments(T "QT;X11" "LABEL" "SOURCES;DEPS;ENV" ${ARGN})
  if((T_QT OR T_X11) AND NOT XD_GUI)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gmock GTest::gtest_main xd_flags)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    XD_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    XD_ARTIFACTS="${PROJECT_BINARY_DIR}/artifacts")
  set(env ${T_ENV})
  if(T_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
    list(APPEND env QT_QPA_PLATFORM=offscreen)
  endif()
  if(T_X11)
    # Discovery and every run go through a private X server, with Qt on it (xcb) in the test and
    # in every program it starts, whatever platform the caller's environment names.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "xvfb-run;-a")
    list(APPEND env QT_QPA_PLATFORM=xcb)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()

# xd_fuzzer(<name> SOURCES <files> DEPS <targets>): a libFuzzer target, with a seed corpus in
# fuzz/corpus/<name>/. test.sh runs each one briefly.
function(xd_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_DEPS} xd_flags)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  # Fuzzers may share the tests' reference implementations.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_property(GLOBAL APPEND PROPERTY XD_FUZZERS "$<TARGET_FILE:${name}> ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}")
endfunction()

# xd_write_fuzzer_list(): build/fuzzers.txt, one "executable corpus-folder" line a fuzzer, for test.sh.
function(xd_write_fuzzer_list)
  get_property(lines GLOBAL PROPERTY XD_FUZZERS)
  list(JOIN lines "\n" content)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzzers.txt CONTENT "${content}\n")
endfunction()

# xd_bench(<name> SOURCES <files> DEPS <targets>)
function(xd_bench name)
  cmake_parse_arguments(B "QT" "" "SOURCES;DEPS" ${ARGN})
  if(B_QT AND NOT XD_GUI)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark xd_flags)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
endfunction()

function(xd_check_layers)
  get_property(modules GLOBAL PROPERTY XD_MODULES)
  foreach(target IN LISTS modules)
    get_property(layer GLOBAL PROPERTY XD_LAYER_${target})
    get_property(deps GLOBAL PROPERTY XD_DEPS_${target})
    foreach(dep IN LISTS deps)
      if(dep MATCHES "^xd_" OR dep IN_LIST modules)
        get_property(dep_layer GLOBAL PROPERTY XD_LAYER_${dep})
        if(NOT dep_layer)
          continue()
        endif()
        if(NOT dep_layer IN_LIST XD_ALLOW_${layer})
          message(FATAL_ERROR "Layering: ${target} (${layer}) may not link ${dep} (${dep_layer})")
        endif()
      elseif(layer IN_LIST XD_PURE_LAYERS AND dep MATCHES "^(Qt|X11|PkgConfig::X)")
        message(FATAL_ERROR "Layering: ${target} (${layer}) must stay free of Qt and X11, not ${dep}")
      endif()
    endforeach()
  endforeach()
endfunction()
