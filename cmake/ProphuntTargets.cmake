# The project's targets and the dependency graph the build enforces.
#
# Every library owns the headers of its folder (sub-folders with a CMakeLists.txt of their own
# belong to their own target). Each library's headers are linked into a folder of their own under
# ${CMAKE_BINARY_DIR}/include/<target>; a target sees that folder of its own, of the targets it
# names, and of what their headers need (their DEPS), never the whole source tree. So a header
# of a target outside that set fails to compile, even when it would link.
#
# DEPS: targets the target's headers include (they reach its users too); PRIVATE_DEPS: targets
# only its sources include. Both name our targets and imported ones (Foo::Bar, PkgConfig::X).
# Every target is recorded in a manifest (include_graph.json) that
# tests/cmake/include_graph_test.cpp checks against the includes of every file: each include must
# be of a target the includer names itself, and a header's includes of a DEPS target.

set(PROPHUNT_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)
set_property(GLOBAL PROPERTY PROPHUNT_TARGETS "")

# Splits DEPS into our targets and imported ones (Foo::Bar, or a library's path).
macro(_prophunt_split_deps deps)
  set(_ours "")
  set(_imported "")
  foreach(dep ${deps})
    if(dep MATCHES "::|/")
      list(APPEND _imported ${dep})
    else()
      list(APPEND _ours ${dep})
    endif()
  endforeach()
endmacro()

# The headers of the current folder, without those of sub-folders that are targets of their own.
function(_prophunt_folder_headers out)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(kept "")
  foreach(header ${found})
    get_filename_component(dir ${header} DIRECTORY)
    set(owned_elsewhere FALSE)
    while(dir)
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
        set(owned_elsewhere TRUE)
        break()
      endif()
      get_filename_component(dir ${dir} DIRECTORY)
    endwhile()
    if(NOT owned_elsewhere)
      list(APPEND kept ${header})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# Records a target for the include check: its kind, folder, files and the targets it names.
function(_prophunt_record name kind files deps private_deps)
  set(abs "")
  foreach(f ${files})
    get_filename_component(p ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND abs ${p})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY PROPHUNT_TARGETS ${name})
  set_property(GLOBAL PROPERTY PROPHUNT_KIND_${name} ${kind})
  set_property(GLOBAL PROPERTY PROPHUNT_DIR_${name} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY PROPHUNT_FILES_${name} "${abs}")
  set_property(GLOBAL PROPERTY PROPHUNT_DEPS_${name} "${deps}")
  set_property(GLOBAL PROPERTY PROPHUNT_PRIVATE_DEPS_${name} "${private_deps}")
endfunction()

# prophunt_library(name SOURCES ... [HEADERS ...] DEPS ... PRIVATE_DEPS ...): one static library
# per folder (or header-only when it has no SOURCES). HEADERS defaults to every header of the
# folder; two targets sharing a folder list theirs.
function(prophunt_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_HEADERS)
    _prophunt_folder_headers(ARG_HEADERS)
  endif()
  set(farm ${PROPHUNT_INCLUDE_ROOT}/${name})
  file(REMOVE_RECURSE ${farm})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(header ${ARG_HEADERS})
    get_filename_component(link ${farm}/${folder}/${header} ABSOLUTE)
    get_filename_component(link_dir ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${link_dir})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${link} SYMBOLIC)
  endforeach()
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${farm})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${farm})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  _prophunt_split_deps("${ARG_DEPS}")
  set(public_ours ${_ours})
  _prophunt_split_deps("${ARG_PRIVATE_DEPS}")
  _prophunt_record(${name} library "${ARG_SOURCES};${ARG_HEADERS}" "${public_ours}" "${_ours}")
endfunction()

# prophunt_executable(name SOURCES ... DEPS ...): a program; the headers of its own folder are
# its own.
function(prophunt_executable name)
  cmake_parse_arguments(ARG "" "LSAN" "SOURCES;DEPS" ${ARGN})
  set(lsan "suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  if(ARG_LSAN)
    string(APPEND lsan ":${ARG_LSAN}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  _prophunt_split_deps("${ARG_DEPS}")
  _prophunt_folder_headers(headers)
  _prophunt_record(${name} executable "${ARG_SOURCES};${headers}" "" "${_ours}")
endfunction()

# prophunt_test(name SOURCES ... DEPS ... [LSAN OPTIONS]): a GoogleTest binary registered with
# ctest. The shared fixtures under tests/ are open to every test. LSAN adds leak-check options
# (colon-separated) for this binary.
function(prophunt_test name)
  if(NOT PROPHUNT_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LSAN" "SOURCES;DEPS" ${ARGN})
  set(lsan "suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  if(ARG_LSAN)
    string(APPEND lsan ":${ARG_LSAN}")
  endif()
  # Binaries that draw run Mesa's software renderer, whose worker threads' dynamic TLS has
  # crashed the leak checker's tracer at exit ("Tracer caught signal 11") now and then: their
  # leak check leaves thread-local storage unscanned.
  if(NOT lsan MATCHES "use_tls" AND
     ("render" IN_LIST ARG_DEPS OR "window" IN_LIST ARG_DEPS OR "client" IN_LIST ARG_DEPS))
    string(APPEND lsan ":use_tls=0")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=${lsan}")
  _prophunt_split_deps("${ARG_DEPS}")
  _prophunt_folder_headers(headers)
  _prophunt_record(${name} test "${ARG_SOURCES};${headers}" "" "${_ours}")
endfunction()

# Writes the manifest of every recorded target; called once, after all folders are added.
function(prophunt_write_manifest path)
  get_property(targets GLOBAL PROPERTY PROPHUNT_TARGETS)
  set(entries "")
  foreach(t ${targets})
    get_property(kind GLOBAL PROPERTY PROPHUNT_KIND_${t})
    get_property(dir GLOBAL PROPERTY PROPHUNT_DIR_${t})
    get_property(files GLOBAL PROPERTY PROPHUNT_FILES_${t})
    get_property(deps GLOBAL PROPERTY PROPHUNT_DEPS_${t})
    get_property(private_deps GLOBAL PROPERTY PROPHUNT_PRIVATE_DEPS_${t})
    set(file_list "")
    foreach(f ${files})
      string(APPEND file_list "\"${f}\",")
    endforeach()
    string(REGEX REPLACE ",$" "" file_list "${file_list}")
    set(dep_list "")
    foreach(d ${deps})
      string(APPEND dep_list "\"${d}\",")
    endforeach()
    string(REGEX REPLACE ",$" "" dep_list "${dep_list}")
    set(private_list "")
    foreach(d ${private_deps})
      string(APPEND private_list "\"${d}\",")
    endforeach()
    string(REGEX REPLACE ",$" "" private_list "${private_list}")
    string(APPEND entries
      "{\"name\":\"${t}\",\"kind\":\"${kind}\",\"dir\":\"${dir}\",\"files\":[${file_list}],"
      "\"deps\":[${dep_list}],\"private_deps\":[${private_list}]},\n")
  endforeach()
  string(REGEX REPLACE ",\n$" "\n" entries "${entries}")
  file(WRITE ${path} "{\"source_root\":\"${PROJECT_SOURCE_DIR}\",\"targets\":[\n${entries}]}\n")
endfunction()
