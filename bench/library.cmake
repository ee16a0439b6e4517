# The address lookup library on a generated data set of one million postcodes.
korval_bench(bench_library SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_library.cpp LIBS library databuilder_core)
