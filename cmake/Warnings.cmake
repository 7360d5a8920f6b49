# Every target of the project compiles with these warnings, and a warning fails the build.
add_library(contestlog_warnings INTERFACE)
target_compile_options(contestlog_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wold-style-cast -Wnon-virtual-dtor -Wcast-align -Wformat=2 -Werror
  # g++ 12 reports overlapping copies inside std::string's operator+ that
  # cannot happen (its bug 105329).
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
