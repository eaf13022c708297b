# Runs a fuzzer for a bounded time on a copy of its seed corpus, so that
# what it adds stays out of the source tree. SEEDS: directories and files,
# separated by "|".
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" seeds "${SEEDS}")
foreach(seed IN LISTS seeds)
  if(IS_DIRECTORY "${seed}")
    file(COPY "${seed}/" DESTINATION ${WORK})
  else()
    file(COPY "${seed}" DESTINATION ${WORK})
  endif()
endforeach()
execute_process(COMMAND ${FUZZER} -max_total_time=30 -seed=1 -timeout=10 -rss_limit_mb=2048
                        -artifact_prefix=${WORK}/ ${WORK}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the fuzzer found a fault (exit ${result})")
endif()
