# nalvex_changelog_date(DATE OUT): the date DATE (YYYY-MM-DD) as a Debian
# changelog writes it, "Tue, 22 Dec 2026 00:00:00 +0000", so the release
# date is written down once. The weekday by Sakamoto's rule for the
# Gregorian calendar.
function(nalvex_changelog_date date out)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "The release date must be YYYY-MM-DD, not '${date}'.")
  endif()
  set(year ${CMAKE_MATCH_1})
  set(twoDigitDay ${CMAKE_MATCH_3})
  # Without their leading zeros, so that no digit is read as octal.
  string(REGEX REPLACE "^0" "" month "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "^0" "" day "${twoDigitDay}")
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekdayName)
  list(GET months ${index} monthName)
  set(${out} "${weekdayName}, ${twoDigitDay} ${monthName} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()
