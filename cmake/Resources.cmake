# Resource modules: .rc scripts compiled by windres into standard .res images, embedded into a
# static library, plus one satellite .res per further language.
#
# praxium_resource_module(
#   TARGET <library>            static library to create; links platform_resources
#   NAME <module>               module name (praxium); satellites are <SATELLITE_DIR>/<langid>/<module>.res
#   SCRIPT <file.rc>            the module's main script
#   REGISTER <function>         C++ function the program calls to register the module: HMODULE fn()
#   [PROGRAM]                   the module is the program's own module (registering makes it so)
#   [FRAGMENTS <dir>]           folder of the fragments <area>.<lang>.rc; default: the script's folder
#   [SATELLITE_DIR <dir>]       default ${CMAKE_BINARY_DIR}/bin
#   [INCLUDE_DIRS <dir>...]     further -I folders for windres
#   [DEPENDS <file>...])        further inputs the scripts read
#
# Fragments are picked up by a glob: every <area>.en.rc goes into the main module through the
# generated "fragments.en.rc" (the main script includes it); every other language tag gets its own
# satellite built from "fragments.<tag>.rc". Each fragment starts with its own LANGUAGE statement.
# Scripts are UTF-8 and run through the C preprocessor; the repository root is an include folder,
# so fragments include "resources/<module>/ids/<area>.h". The generated header
# "praxium_version.h" gives PRAXIUM_VERSION_COMMA (5,2,0,0) and PRAXIUM_VERSION_STR ("5.2.0.0").
# The generated header "resources/<module>.h" declares the register function.

# language tag of a fragment -> decimal language id of its satellite folder
set(_praxium_lang_ids
  ar=1025 zh=2052 nl=1043 fr=1036 de=1031 it=1040 pl=1045 pt-BR=1046 pt-PT=2070 ru=1049
  es=3082 tr=1055 uz=1091 vi=1066 he=1037)

function(_praxium_lang_id tag out)
  foreach(pair ${_praxium_lang_ids})
    string(REPLACE "=" ";" kv "${pair}")
    list(GET kv 0 k)
    list(GET kv 1 v)
    if(k STREQUAL tag)
      set(${out} ${v} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "resource fragment language '${tag}' has no language id; add it to cmake/Resources.cmake")
endfunction()

# Writes a file only when its text changes, so a re-configure does not rebuild everything.
function(_praxium_write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()

function(praxium_resource_module)
  find_program(PRAXIUM_WINDRES x86_64-w64-mingw32-windres REQUIRED)
  cmake_parse_arguments(R "PROGRAM" "TARGET;NAME;SCRIPT;REGISTER;FRAGMENTS;SATELLITE_DIR" "INCLUDE_DIRS;DEPENDS" ${ARGN})
  foreach(req TARGET NAME SCRIPT REGISTER)
    if(NOT R_${req})
      message(FATAL_ERROR "praxium_resource_module: ${req} is required")
    endif()
  endforeach()
  get_filename_component(script ${R_SCRIPT} ABSOLUTE)
  get_filename_component(script_dir ${script} DIRECTORY)
  if(NOT R_FRAGMENTS)
    set(R_FRAGMENTS ${script_dir})
  endif()
  get_filename_component(R_FRAGMENTS ${R_FRAGMENTS} ABSOLUTE)
  if(NOT R_SATELLITE_DIR)
    set(R_SATELLITE_DIR ${CMAKE_BINARY_DIR}/bin)
  endif()

  set(gen ${CMAKE_CURRENT_BINARY_DIR}/${R_NAME}_res)
  set(gen_include ${CMAKE_BINARY_DIR}/generated)
  file(MAKE_DIRECTORY ${gen} ${gen_include}/resources)

  # version numbers for VERSIONINFO
  set(v0 ${PROJECT_VERSION_MAJOR})
  set(v1 ${PROJECT_VERSION_MINOR})
  set(v2 ${PROJECT_VERSION_PATCH})
  set(v3 ${PROJECT_VERSION_TWEAK})
  foreach(v v0 v1 v2 v3)
    if("${${v}}" STREQUAL "")
      set(${v} 0)
    endif()
  endforeach()
  _praxium_write_if_changed(${gen_include}/praxium_version.h
    "#define PRAXIUM_VERSION_COMMA ${v0},${v1},${v2},${v3}\n#define PRAXIUM_VERSION_STR \"${v0}.${v1}.${v2}.${v3}\"\n")

  # fragments by language tag
  file(GLOB fragments CONFIGURE_DEPENDS ${R_FRAGMENTS}/*.*.rc)
  list(SORT fragments)
  set(tags en)
  set(text_en "")
  foreach(f ${fragments})
    get_filename_component(fname ${f} NAME)
    string(REGEX MATCH "^[^.]+\\.([A-Za-z-]+)\\.rc$" ok "${fname}")
    if(NOT ok)
      continue()
    endif()
    set(tag ${CMAKE_MATCH_1})
    if(NOT tag IN_LIST tags)
      list(APPEND tags ${tag})
      set(text_${tag} "")
    endif()
    string(APPEND text_${tag} "#include \"${f}\"\n")
  endforeach()

  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${script_dir}/* ${R_FRAGMENTS}/*)
  set(incs -I ${CMAKE_SOURCE_DIR} -I ${gen} -I ${gen_include} -I ${script_dir})
  foreach(d ${R_INCLUDE_DIRS})
    get_filename_component(d ${d} ABSOLUTE)
    list(APPEND incs -I ${d})
  endforeach()
  set(windres ${PRAXIUM_WINDRES} --preprocessor=cpp --preprocessor-arg=-xc -c 65001 -O res ${incs})

  # the main module
  _praxium_write_if_changed(${gen}/fragments.en.rc "${text_en}")
  set(main_res ${gen}/${R_NAME}.res)
  add_custom_command(OUTPUT ${main_res}
    COMMAND ${windres} ${script} ${main_res}
    DEPENDS ${script} ${inputs} ${gen}/fragments.en.rc ${gen_include}/praxium_version.h ${R_DEPENDS}
    WORKING_DIRECTORY ${script_dir}
    COMMENT "Compiling resources of ${R_NAME}"
    VERBATIM)

  # one satellite per further language
  set(satellites "")
  foreach(tag ${tags})
    if(tag STREQUAL "en")
      continue()
    endif()
    _praxium_lang_id(${tag} langid)
    _praxium_write_if_changed(${gen}/fragments.${tag}.rc "${text_${tag}}")
    set(sat_script ${gen}/satellite.${tag}.rc)
    _praxium_write_if_changed(${sat_script} "#include \"fragments.${tag}.rc\"\n")
    set(sat_res ${R_SATELLITE_DIR}/${langid}/${R_NAME}.res)
    add_custom_command(OUTPUT ${sat_res}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${R_SATELLITE_DIR}/${langid}
      COMMAND ${windres} ${sat_script} ${sat_res}
      DEPENDS ${sat_script} ${gen}/fragments.${tag}.rc ${inputs} ${R_DEPENDS}
      WORKING_DIRECTORY ${script_dir}
      COMMENT "Compiling ${tag} satellite of ${R_NAME} (${langid})"
      VERBATIM)
    list(APPEND satellites ${sat_res})
  endforeach()

  # embed the main image and give the register function
  string(MAKE_C_IDENTIFIER ${R_NAME} ident)
  if(R_PROGRAM)
    set(program_line "    AfxSetProgramModule(module);\n")
  else()
    set(program_line "")
  endif()
  string(REPLACE "\\" "\\\\" res_path "${main_res}")
  string(REPLACE "\"" "\\\"" res_path "${res_path}")
  _praxium_write_if_changed(${gen_include}/resources/${R_NAME}.h
"#pragma once
// Generated: registers the embedded resources of ${R_NAME}.
#include \"platform/win32/types.h\"

HMODULE ${R_REGISTER}();
")
  _praxium_write_if_changed(${gen}/${R_NAME}_embed.cpp
"// Generated: the resource image of ${R_NAME}, embedded as it came from windres.
#include \"resources/${R_NAME}.h\"

#include \"platform/resources/chain.h\"

#include <cstdio>

__asm__(\".section .rodata.praxium_res_${ident},\\\"a\\\"\\n\"
        \".balign 16\\n\"
        \".globl praxium_res_${ident}_begin\\n\"
        \".hidden praxium_res_${ident}_begin\\n\"
        \"praxium_res_${ident}_begin:\\n\"
        \".incbin \\\"${res_path}\\\"\\n\"
        \".globl praxium_res_${ident}_end\\n\"
        \".hidden praxium_res_${ident}_end\\n\"
        \"praxium_res_${ident}_end:\\n\"
        \".previous\\n\");

extern \"C\" const unsigned char praxium_res_${ident}_begin[];
extern \"C\" const unsigned char praxium_res_${ident}_end[];

HMODULE ${R_REGISTER}()
{
    std::span<const BYTE> image(praxium_res_${ident}_begin, praxium_res_${ident}_end);
    std::string error;
    HMODULE module = RegisterStaticResourceModule(CString(u\"${R_NAME}\"), image, &error);
    if (!module) {
        std::fprintf(stderr, \"%s\\n\", error.c_str());
        return nullptr;
    }
${program_line}    return module;
}
")
  # compiled on its own even in a batched build: a batch would not be rebuilt when only the
  # resource data it takes in changes
  set_source_files_properties(${gen}/${R_NAME}_embed.cpp PROPERTIES OBJECT_DEPENDS ${main_res}
                              SKIP_UNITY_BUILD_INCLUSION ON)
  add_library(${R_TARGET} STATIC ${gen}/${R_NAME}_embed.cpp)
  target_include_directories(${R_TARGET} PUBLIC ${gen_include})
  target_link_libraries(${R_TARGET} PUBLIC platform_resources)
  if(satellites)
    add_custom_target(${R_TARGET}_satellites ALL DEPENDS ${satellites})
    add_dependencies(${R_TARGET} ${R_TARGET}_satellites)
  endif()
  set_property(TARGET ${R_TARGET} PROPERTY PRAXIUM_RES_FILE ${main_res})
  set_property(TARGET ${R_TARGET} PROPERTY PRAXIUM_SATELLITES ${satellites})
endfunction()
