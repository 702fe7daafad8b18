# Runs the Windows executable (through RUNNER) with no bridge attached and checks the exact bytes it
# writes and its exit status: the banner, the open error, the prompt, and -1; with -DKIND=info,
# vornic-info's lines (no bridge, and the updater's verdict) and 2; with -DKIND=help, vornic-update's
# usage for "/?" and 0, without looking for the bridge.
set(folder "${CMAKE_CURRENT_BINARY_DIR}/no-bridge-run-${KIND}")
file(REMOVE_RECURSE "${folder}")
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${folder}/empty-input" "")
set(arguments "")
if(KIND STREQUAL "help")
  set(arguments "/?")
endif()
execute_process(COMMAND ${RUNNER} ${PROGRAM} ${arguments}
                WORKING_DIRECTORY "${folder}"
                INPUT_FILE "${folder}/empty-input"
                OUTPUT_FILE "${folder}/out"
                ERROR_FILE "${folder}/err"
                RESULT_VARIABLE status)
file(READ "${folder}/out" out HEX)
file(READ "${folder}/err" err HEX)

string(HEX "MIRENTA VORNIC FW UPDATE\nPress any key to exit.\n" want_out)
string(ASCII 13 cr)
string(HEX "ERROR: Could not open device. Make sure unit is powered on and USB cable is connected${cr}\n" want_err)
# -1 from a Windows program is 255 once it reaches a POSIX parent.
set(want_status 255)
if(KIND STREQUAL "info")
  string(HEX "No bridge (USB 10c4:1a22) is attached.\nvornic-update would stop before writing, with: ERROR: Could not open device. Make sure unit is powered on and USB cable is connected (no bridge it takes is attached)\n" want_out)
  set(want_err "")
  set(want_status 2)
elseif(KIND STREQUAL "help")
  # The usage's first line and its last, as app/command_line.cpp has them; the suite checks the rest.
  string(HEX "Usage: vornic-update\n" usage_start)
  string(HEX "failure.\n" usage_end)
  string(FIND "${out}" "${usage_start}" at_start)
  string(LENGTH "${out}" out_length)
  string(LENGTH "${usage_end}" end_length)
  math(EXPR end_at "${out_length} - ${end_length}")
  if(at_start EQUAL 0 AND end_at GREATER 0)
    string(SUBSTRING "${out}" ${end_at} -1 out_end)
    if(out_end STREQUAL usage_end)
      set(want_out "${out}")
    endif()
  endif()
  set(want_err "")
  set(want_status 0)
endif()

set(failed FALSE)
if(NOT out STREQUAL want_out)
  message(SEND_ERROR "standard output: ${out}\n          wanted: ${want_out}")
endif()
if(NOT err STREQUAL want_err)
  message(SEND_ERROR "standard error: ${err}\n         wanted: ${want_err}")
endif()
if(NOT status STREQUAL want_status)
  message(SEND_ERROR "exit status ${status}, wanted ${want_status}")
endif()
