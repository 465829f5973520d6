# What every target of ours compiles with: the warnings, errors when
# AMBRIO_WARNINGS_AS_ERRORS is on (the test command turns it on), and Qt's strict string
# rules, which make every conversion between bytes, text and addresses explicit.
option(AMBRIO_WARNINGS_AS_ERRORS "Fail the build on any compiler warning" OFF)

add_library(ambrio_warnings INTERFACE)
target_compile_options(ambrio_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  $<$<BOOL:${AMBRIO_WARNINGS_AS_ERRORS}>:-Werror>)
target_compile_definitions(ambrio_warnings INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH)

# Every target made after this links it.
link_libraries(ambrio_warnings)
