# The call-up of the real main program in the test desktop (run inside
# tests/support/test-desktop.sh): latency from the hot key's release to the lookup window
# active, from starting the launcher to the window active, and the resident memory of the
# idle program.
if(TARGET korval_targets)
  korval_bench(bench_callup SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_callup.cpp
               LIBS korval_targets common Qt6::Core)
endif()
