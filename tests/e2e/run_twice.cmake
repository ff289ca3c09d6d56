# Plays the sample area twice, each run in a process of its own with a fresh save folder, and
# requires the same frames per step, the same mix (the hash of every frame's pull, and its peak)
# and the same game.sav bytes from both: the injected clock, the seeded generator and the pulled
# sound sink leave nothing to chance.
# -DEXE=<test executable> -DOUT=<folder for the two reports>
include(${CMAKE_CURRENT_LIST_DIR}/play_once.cmake)
foreach(run 1 2)
  set(report "${OUT}/e2e_run${run}.txt")
  play_once("run ${run}" "${report}")
  set(report${run} "${${report}_text}")
endforeach()
if(NOT report1 STREQUAL report2)
  string(REGEX REPLACE "game.sav=[^\n]*" "" steps1 "${report1}")
  string(REGEX REPLACE "game.sav=[^\n]*" "" steps2 "${report2}")
  message(FATAL_ERROR "the two runs differ\nfirst:\n${steps1}\nsecond:\n${steps2}\n(game.sav differs when the frames and the sound agree)")
endif()
string(REGEX REPLACE "game.sav=[^\n]*" "" steps "${report1}")
message(STATUS "both runs alike; frames per step and the mix:\n${steps}")
