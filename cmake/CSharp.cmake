# Compiling C# sources with the Mono compiler at build time, for test fixtures and the sample module.
find_program(MCS_EXECUTABLE mcs REQUIRED)

# csharp_module(NAME name SOURCES a.cs ... [REFERENCES other.dll ...] [KIND library|exe]
#               [OUTPUT_DIR dir] [FLAGS ...])
# Writes <dir>/<name>.dll (or .exe) and its .mdb symbol file, and a target <name> that builds them.
# Sets <name>_PATH in the caller's scope to the module's path. REFERENCES may name other
# csharp_module targets (their modules are referenced and built first), also targets of folders
# added later, or paths (anything with a directory separator or a .dll/.exe suffix).
function(csharp_module)
  cmake_parse_arguments(C "" "NAME;KIND;OUTPUT_DIR" "SOURCES;REFERENCES;FLAGS" ${ARGN})
  if(NOT C_KIND)
    set(C_KIND library)
  endif()
  if(NOT C_OUTPUT_DIR)
    set(C_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(C_KIND STREQUAL "exe")
    set(suffix .exe)
  else()
    set(suffix .dll)
  endif()
  set(out ${C_OUTPUT_DIR}/${C_NAME}${suffix})
  set(sources "")
  foreach(src IN LISTS C_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE)
    list(APPEND sources ${abs})
  endforeach()
  set(ref_flags "")
  set(ref_deps "")
  foreach(ref IN LISTS C_REFERENCES)
    if(ref MATCHES "[/\\\\]|\\.(dll|exe)$")
      list(APPEND ref_flags -r:${ref})
    else()
      set(ref_path $<TARGET_PROPERTY:${ref},CSHARP_MODULE_PATH>)
      list(APPEND ref_flags -r:${ref_path})
      list(APPEND ref_deps ${ref} ${ref_path})
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${out} ${out}.mdb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${C_OUTPUT_DIR}
    COMMAND ${MCS_EXECUTABLE} -debug -nologo -target:${C_KIND} -out:${out}
            ${ref_flags} ${C_FLAGS} ${sources}
    DEPENDS ${sources} ${ref_deps}
    COMMENT "mcs ${C_NAME}${suffix}"
    VERBATIM)
  add_custom_target(${C_NAME} ALL DEPENDS ${out} ${out}.mdb)
  set_target_properties(${C_NAME} PROPERTIES CSHARP_MODULE_PATH ${out})
  set(${C_NAME}_PATH ${out} PARENT_SCOPE)
endfunction()
