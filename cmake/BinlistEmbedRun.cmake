# Runs one binlist program for binlist_embed, quiet when it succeeds:
#   cmake -DPROGRAM=<program> -DINPUT=<file> -DOUTPUT=<listing> [-DIMAGE=ON]
#         -P BinlistEmbedRun.cmake
# When the program fails, its console lines and exit status stop the build.
# An empty image is refused: its listing would be a zero-size array, which
# standard C does not allow.
execute_process(COMMAND "${PROGRAM}" "${INPUT}" "${OUTPUT}"
                OUTPUT_VARIABLE console ERROR_VARIABLE console RESULT_VARIABLE status)
# The messages go out as they are (NOTICE), not rewrapped as an error's.
if(NOT status STREQUAL "0")
  message(NOTICE "binlist_embed: listing ${INPUT} failed with exit status ${status}:\n${console}")
  message(FATAL_ERROR "binlist_embed: listing failed")
endif()
if(IMAGE)
  file(READ "${OUTPUT}" opening LIMIT 32)
  if(opening MATCHES "^unsigned char xxxxxx\\[0\\]")
    file(REMOVE "${OUTPUT}")
    message(NOTICE "binlist_embed: the image of ${INPUT} is empty (its header is the whole "
                   "file); an empty array is not standard C, so it is not embedded.")
    message(FATAL_ERROR "binlist_embed: listing failed")
  endif()
endif()
