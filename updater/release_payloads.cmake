# The three files the release carries, in the order the updater writes
# them. The build makes the driver's payload table, the resource script and
# the Linux program's embedded resources from these rows alone.
#
# Each row, fields separated by "|":
#   resource type | resource id
#   | registry value naming the directory (empty: the key's default value)
#   | name appended to that directory (the file's name on disk is this
#     without a leading backslash)
#   | last-write time, local time, as SYSTEMTIME's fields: year month
#     day-of-week (Sunday = 0) day hour minute second milliseconds
#   | size of the stand-in the build makes without release files
#   | build time stamped into a stand-in library (ISO 8601; empty for the
#     script file)
set(PLOVIK_PAYLOADS
  [[BIN_VQS|102||PLOVIK.vqs|2005 12 3 21 17 51 6 0|6778505|]]
  [[BIN_DLL1|103|DLL|\Brisel2.dll|2005 12 2 13 10 29 45 0|262144|2005-12-13T10:29:45+09:00]]
  [[BIN_DLL2|104|DLL|\Ostrel14.dll|2005 12 5 9 14 28 26 0|413696|2005-12-09T14:28:25+09:00]])

# plovik_payload_row(<row> <prefix>)
#
# Sets <prefix>_TYPE, _ID, _VALUE, _JOINED, _FILE, _STAMP (comma-separated
# fields), _SIZE and _BUILT from one row of PLOVIK_PAYLOADS.
function(plovik_payload_row row prefix)
  string(REPLACE "|" ";" fields "${row}")
  list(LENGTH fields count)
  if(NOT count EQUAL 7)
    message(FATAL_ERROR "payload row with ${count} fields, not 7: ${row}")
  endif()
  list(GET fields 0 type)
  list(GET fields 1 id)
  list(GET fields 2 value)
  list(GET fields 3 joined)
  list(GET fields 4 stamp)
  list(GET fields 5 size)
  list(GET fields 6 built)
  string(REGEX REPLACE "^\\\\" "" file "${joined}")
  string(REPLACE " " ", " stamp "${stamp}")
  foreach(field type id value joined file stamp size built)
    string(TOUPPER ${field} upper)
    set(${prefix}_${upper} "${${field}}" PARENT_SCOPE)
  endforeach()
endfunction()

# The files' names on disk, in the rows' order.
set(PLOVIK_PAYLOAD_FILES "")
foreach(row IN LISTS PLOVIK_PAYLOADS)
  plovik_payload_row("${row}" payload)
  list(APPEND PLOVIK_PAYLOAD_FILES ${payload_FILE})
endforeach()
