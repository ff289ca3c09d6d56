# Plays the sample area once more with every frame drawn through the GL back end
# (HX_E2E_PIXELS=1): the run checks the main menu's, the fight's and the area-result panel's
# frames against their goldens, and must take the same frames per step as the first stand-in run
# of e2e_play_through_twice (e2e_run1.txt, its fixture): a rendering back end must not change play.
# -DEXE=<test executable> -DOUT=<folder holding e2e_run1.txt; gets e2e_pixels.txt>
set(first "${OUT}/e2e_run1.txt")
if(NOT EXISTS "${first}")
  message(FATAL_ERROR "${first} is missing: e2e_play_through_twice writes it")
endif()
set(report "${OUT}/e2e_pixels.txt")
file(REMOVE "${report}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env HX_E2E_PIXELS=1 "HX_E2E_REPORT=${report}" "${EXE}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the run drawing through GL failed: ${result}")
endif()
if(NOT EXISTS "${report}")
  message(FATAL_ERROR "the run drawing through GL wrote no report")
endif()
file(READ "${first}" stand_in)
file(READ "${report}" pixels)
string(REGEX REPLACE "game.sav=[^\n]*" "" steps_stand_in "${stand_in}")
string(REGEX REPLACE "game.sav=[^\n]*" "" steps_pixels "${pixels}")
if(NOT steps_stand_in STREQUAL steps_pixels)
  message(FATAL_ERROR "the run drawing through GL played differently\nstand-in:\n${steps_stand_in}\nGL:\n${steps_pixels}")
endif()
message(STATUS "the run drawing through GL took the stand-in's frames per step:\n${steps_pixels}")
