# Every target of the project compiles with these warnings. A warning fails
# the build in the presets and in CI (CMAKE_COMPILE_WARNING_AS_ERROR), not in
# a plain configure, where a newer compiler's new warning must not stop a
# user's install.
add_library(contestlog_warnings INTERFACE)
target_compile_options(contestlog_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wold-style-cast -Wnon-virtual-dtor -Wcast-align -Wformat=2
  # g++ 12 reports overlapping copies inside std::string's operator+ that
  # cannot happen (its bug 105329).
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
