# Plays the sample area once more drawing through the GL back end from the chapter start on
# (HX_E2E_PIXELS=1): the run checks the fight's, its pause menu's and the area-result panel's
# frames against their goldens, and must take the same frames per step and sound the same mix as the
# first stand-in run of e2e_play_through_twice (e2e_run1.txt, its fixture): a rendering back end
# must not change play.
# -DEXE=<test executable> -DOUT=<folder holding e2e_run1.txt; gets e2e_pixels.txt>
set(first "${OUT}/e2e_run1.txt")
if(NOT EXISTS "${first}")
  message(FATAL_ERROR "${first} is missing: e2e_play_through_twice writes it")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/play_once.cmake)
set(report "${OUT}/e2e_pixels.txt")
play_once("the run drawing through GL" "${report}" HX_E2E_PIXELS=1)
set(pixels "${${report}_text}")
file(READ "${first}" stand_in)
string(REGEX REPLACE "game.sav=[^\n]*" "" steps_stand_in "${stand_in}")
string(REGEX REPLACE "game.sav=[^\n]*" "" steps_pixels "${pixels}")
if(NOT steps_stand_in STREQUAL steps_pixels)
  message(FATAL_ERROR "the run drawing through GL played differently\nstand-in:\n${steps_stand_in}\nGL:\n${steps_pixels}")
endif()
message(STATUS "the run drawing through GL took the stand-in's frames per step and mix:\n${steps_pixels}")
