# The library's web road beside the curl program making the same requests of the same fake
# service, in one run, over http and https (the test authority of tests/support).
korval_bench(bench_webroad SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_webroad.cpp LIBS library korval_fakeservice Qt6::Core)
add_dependencies(bench_webroad korval-fakeservice)
target_compile_definitions(bench_webroad PRIVATE
  KORVAL_FAKESERVICE="$<TARGET_FILE:korval-fakeservice>"
  KORVAL_FAKESERVICE_FIXTURES="${CMAKE_SOURCE_DIR}/tests/support/fakeservice/fixtures")
