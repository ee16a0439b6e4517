# The address lookup library on a generated data set of one million postcodes, beside raw SQLite
# (and, opt-in with KORVAL_BENCH_NATIONAL=1, on a national file of 30 million premises).
korval_bench(bench_library SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_library.cpp LIBS library databuilder_core PkgConfig::SQLITE3)
target_compile_definitions(bench_library PRIVATE KORVAL_SAMPLE_DATA_DIR="${CMAKE_BINARY_DIR}/data/sample"
                           KORVAL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(bench_library sample_data)
