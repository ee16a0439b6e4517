# Typing into a real target in the test desktop: run inside tests/support/test-desktop.sh.
if(TARGET korval_targets)
  korval_bench(bench_typing SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_typing.cpp
               LIBS delivery korval_targets Qt6::Widgets)
endif()
