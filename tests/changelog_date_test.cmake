# The changelog dates made from release dates, against the system's date
# command: leap days, the months before March (counted with the year
# before), the turn of a century and days with a leading zero.
#   cmake -DSOURCE_DIR=<tree> -P changelog_date_test.cmake
include(${SOURCE_DIR}/cmake/changelog-date.cmake)
set(failures 0)
foreach(date 2026-12-22 2000-01-01 2000-02-29 2024-02-29 2024-03-01 2025-01-31 1900-03-01 1999-12-31 2026-08-09 2100-02-28)
  nalvex_changelog_date(${date} made)
  execute_process(COMMAND env LC_ALL=C date -u -R -d ${date} OUTPUT_VARIABLE expected OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "date could not read ${date}")
  endif()
  if(NOT made STREQUAL expected)
    message(SEND_ERROR "${date}: '${made}' instead of '${expected}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} dates differ")
endif()
