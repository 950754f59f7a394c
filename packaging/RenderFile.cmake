# Build-time helper: runs one filter over a file, for the package's documents.
#   cmake -DMODE=man -DSCDOC=... -DIN=page.1.scd -DOUT=page.1 -P RenderFile.cmake
#   cmake -DMODE=gzip -DIN=file -DOUT=file.gz -P RenderFile.cmake
# gzip -9n: the best compression and no name or time stamp, so the same input always
# gives the same bytes (what Debian asks of compressed documentation).
if(MODE STREQUAL "man")
  execute_process(COMMAND ${SCDOC} INPUT_FILE ${IN} OUTPUT_FILE ${OUT}.tmp RESULT_VARIABLE failed)
elseif(MODE STREQUAL "gzip")
  execute_process(COMMAND gzip -9 -n -c ${IN} OUTPUT_FILE ${OUT}.tmp RESULT_VARIABLE failed)
else()
  message(FATAL_ERROR "RenderFile.cmake: unknown MODE '${MODE}'")
endif()
if(failed)
  file(REMOVE ${OUT}.tmp)
  message(FATAL_ERROR "RenderFile.cmake: ${MODE} of ${IN} failed (${failed})")
endif()
file(RENAME ${OUT}.tmp ${OUT})
