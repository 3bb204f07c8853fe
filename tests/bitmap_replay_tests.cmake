# The image loader's fuzz corpus (fuzz/corpus/bitmap_file: sound files, harmful
# ones and every crash found) replayed through the game's loader and the
# system's Allegro under valgrind's memcheck, a process per file; any memcheck
# error fails. The files are dealt out to a few tests that run in parallel.
find_program(VALGRIND valgrind REQUIRED)
add_executable(bitmap_replay bitmap_replay.cpp)
target_link_libraries(bitmap_replay PRIVATE marsbase_ui marsbase_headless_allegro)
set(replay_shards 4)
math(EXPR last_shard "${replay_shards} - 1")
foreach(shard RANGE ${last_shard})
    add_test(NAME valgrind.bitmap_replay.${shard}
             COMMAND ${VALGRIND} --quiet --error-exitcode=99 --leak-check=no
                     $<TARGET_FILE:bitmap_replay> ${PROJECT_SOURCE_DIR}/fuzz/corpus/bitmap_file
                     ${shard} ${replay_shards})
    set_tests_properties(valgrind.bitmap_replay.${shard} PROPERTIES LABELS valgrind TIMEOUT 600)
endforeach()
