# The build's settings (cache variables named PLOVIK_*) and how a
# configuration is refused. Included right after project(), before any
# setting is read.

# plovik_refuse(<message>...)
#
# Stops the configuration with <message>, first deleting the programs the
# last generation built from the release (the files listed in
# PLOVIK_CARRIER_LIST), so that none outlives a configuration that failed.
function(plovik_refuse)
  if(PLOVIK_CARRIER_LIST AND EXISTS "${PLOVIK_CARRIER_LIST}")
    file(STRINGS "${PLOVIK_CARRIER_LIST}" built)
    foreach(path IN LISTS built)
      file(REMOVE "${path}")
    endforeach()
  endif()
  # Its pieces by ARGV<n>, which keep a ";" that ARGN would split at.
  set(text "")
  math(EXPR last "${ARGC} - 1")
  foreach(piece RANGE ${last})
    string(APPEND text "${ARGV${piece}}")
  endforeach()
  message(FATAL_ERROR "${text}")
endfunction()

# A setting nobody reads (a misspelt -DPLOVIK_SIGN_TIMESTAMP for
# PLOVIK_SIGN_TIMESTAMP_URL) would leave only CMake's note on unused
# variables, and a release signed without a time stamp. Every PLOVIK_*
# entry given now is watched; one that the project neither declares nor
# reads by the end stops the configuration, naming the closest setting.
set(plovik_command_line_help "No help, variable specified on the command line.")
function(plovik_setting_read variable access)
  if(access MATCHES "READ_ACCESS$")
    set_property(GLOBAL APPEND PROPERTY PLOVIK_SETTINGS_READ ${variable})
  endif()
endfunction()
get_cmake_property(plovik_given CACHE_VARIABLES)
foreach(entry IN LISTS plovik_given)
  string(TOUPPER "${entry}" upper)
  if(upper MATCHES "^PLOVIK")
    variable_watch(${entry} plovik_setting_read)
  endif()
endforeach()

function(plovik_refuse_unknown_settings)
  get_property(read GLOBAL PROPERTY PLOVIK_SETTINGS_READ)
  get_cmake_property(entries CACHE_VARIABLES)
  set(known "")
  set(unknown "")
  foreach(entry IN LISTS entries)
    string(TOUPPER "${entry}" upper)
    if(NOT upper MATCHES "^PLOVIK")
      continue()
    endif()
    get_property(help CACHE ${entry} PROPERTY HELPSTRING)
    get_property(type CACHE ${entry} PROPERTY TYPE)
    if(entry IN_LIST read OR NOT help STREQUAL plovik_command_line_help)
      if(NOT type STREQUAL "INTERNAL")
        list(APPEND known ${entry})
      endif()
    else()
      list(APPEND unknown ${entry})
    endif()
  endforeach()
  if(NOT unknown)
    return()
  endif()
  # Gone from the cache, so that the corrected command is all it takes.
  foreach(entry IN LISTS unknown)
    unset(${entry} CACHE)
  endforeach()
  list(GET unknown 0 first)
  execute_process(
    COMMAND ${PLOVIK_PYTHON} -c "import difflib, sys
print(difflib.get_close_matches(sys.argv[1].upper(), sys.argv[2:], 1, 0)[0])" ${first} ${known}
    OUTPUT_VARIABLE closest OUTPUT_STRIP_TRAILING_WHITESPACE)
  plovik_refuse("${first} is no setting of this build; did you mean ${closest}?")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL plovik_refuse_unknown_settings)
