# The core reads time only through its Clock (Support/Clock.h), so tests can
# hand in a fake one. This check, run as a test, finds every other read:
#   cmake -DRAVO_SOURCE_DIR=... -DWORK_DIR=... -P ClockCheckTest.cmake
# First a table of single lines, then the core's sources.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# The real clock itself, and the timer thread that waits on the boot clock
# (which keeps counting while the computer sleeps; a Clock has no such reading).
set(ravo_clock_readers "RavoNotesCore/Support/Clock.cpp" "RavoNotesCore/Session/DebounceScheduler.cpp")

# "file:line: text" for each line of the files that reads a clock directly.
function(ravo_clock_reads out root)
  set(found "")
  foreach(file IN LISTS ARGN)
    # One list item per line: semicolons would split a line.
    file(READ "${root}/${file}" content)
    string(REPLACE ";" "<semicolon>" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      string(REPLACE "<semicolon>" "\\;" line "${line}")
      string(REGEX REPLACE "//.*$" "" code "${line}")
      if(code MATCHES "(system_clock|steady_clock|high_resolution_clock|utc_clock|file_clock)::now[ \t]*\\("
         OR code MATCHES "(^|[^A-Za-z0-9_])(clock_gettime|gettimeofday|timespec_get|ftime)[ \t]*\\("
         OR code MATCHES "(^|[^A-Za-z0-9_.>])time[ \t]*\\([ \t]*(nullptr|NULL|0)?[ \t]*\\)")
        string(STRIP "${line}" shown)
        list(APPEND found "${file}:${number}: ${shown}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# ravo_expect(<line of source> <TRUE when it reads a clock>)
function(ravo_expect line reads)
  file(WRITE "${WORK_DIR}/Case.cpp" "${line}\n")
  ravo_clock_reads(found "${WORK_DIR}" "Case.cpp")
  set(flagged FALSE)
  if(found)
    set(flagged TRUE)
  endif()
  if(NOT flagged STREQUAL reads)
    message(SEND_ERROR "`${line}`: expected ${reads}, found [${found}]")
  endif()
endfunction()

ravo_expect("const Date now = std::chrono::system_clock::now();" TRUE)
ravo_expect("auto t = steady_clock::now ();" TRUE)
ravo_expect("clock_gettime(CLOCK_REALTIME, &now);" TRUE)
ravo_expect("std::time_t t = std::time(nullptr);" TRUE)
ravo_expect("time_t t = time(NULL);" TRUE)
ravo_expect("gettimeofday(&tv, nullptr);" TRUE)
ravo_expect("const Date now = clock.now();" FALSE)
ravo_expect("auto when = clock_->monotonicNow();" FALSE)
ravo_expect("// std::chrono::system_clock::now() is never read here" FALSE)
ravo_expect("Date modifiedTime(const Entry& entry);" FALSE)
ravo_expect("std::chrono::system_clock::time_point at;" FALSE)

file(GLOB_RECURSE sources RELATIVE "${RAVO_SOURCE_DIR}" "${RAVO_SOURCE_DIR}/RavoNotesCore/*.cpp"
     "${RAVO_SOURCE_DIR}/RavoNotesCore/*.h")
list(REMOVE_ITEM sources ${ravo_clock_readers})
ravo_clock_reads(reads "${RAVO_SOURCE_DIR}" ${sources})
if(reads)
  list(JOIN reads "\n  " shown)
  message(SEND_ERROR "The core reads the time outside its Clock (take a Clock instead):\n  ${shown}")
endif()
