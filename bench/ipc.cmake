# The command path: messages per second through the command slot, and the launcher's run from
# its start to the command waiting in the slot.
korval_bench(bench_mailslot SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_mailslot.cpp LIBS common platform_ipc Qt6::Core)
add_dependencies(bench_mailslot lookup)
target_compile_definitions(bench_mailslot PRIVATE KORVAL_LOOKUP_PROGRAM="$<TARGET_FILE:lookup>")
