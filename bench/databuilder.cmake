# The data builder on generated sets of 1, 5 and (opt-in, KORVAL_BENCH_NATIONAL=1) 30 million premises beside the sqlite3 shell's import.
korval_bench(bench_databuilder SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_databuilder.cpp LIBS Qt6::Core)
target_compile_definitions(bench_databuilder PRIVATE KORVAL_DATABUILDER="$<TARGET_FILE:korval-databuilder>")
add_dependencies(bench_databuilder korval-databuilder)
