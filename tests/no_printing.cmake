# Nothing below the programs prints: no library of the floors below them (LIBRARIES, archives) may
# refer to standard output or standard error, or to the functions that write to them, as the
# libraries' undefined symbols show it (nm -u). The programs' rooms (app/, info/) and the console
# print; the floors below report.
cmake_policy(SET CMP0057 NEW)
set(printing stdout stderr printf vprintf puts putchar perror __printf_chk __vprintf_chk
    _ZSt4cout _ZSt4cerr _ZSt4clog _ZSt5wcout _ZSt5wcerr)
set(found "")
foreach(library ${LIBRARIES})
  execute_process(COMMAND ${NM} -u ${library} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${library}")
  endif()
  string(REGEX MATCHALL "[^ \n]+\n" names "${symbols}")
  foreach(name ${names})
    string(STRIP "${name}" name)
    # A versioned name (puts@GLIBC_2.2.5) is the same symbol.
    string(REGEX REPLACE "@.*" "" name "${name}")
    if(name IN_LIST printing)
      list(APPEND found "${library}: ${name}")
    endif()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " lines)
  message(FATAL_ERROR "these libraries below the programs refer to the console:\n  ${lines}")
endif()
message(STATUS "${LIBRARIES}: nothing refers to the console")
