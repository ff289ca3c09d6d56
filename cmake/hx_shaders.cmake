# The program build: each HLSL program in shaders/ is compiled in two steps, glslangValidator
# (HLSL -> SPIR-V, keeping every input's semantic) and hxshaderc (SPIR-V -> GLSL 4.50 with the
# register tables, written as the compiled-shader file the shader cache opens). Target
# hx_shaders builds every program of the engine into HX_SHADER_DIR.

find_program(HX_GLSLANG glslangValidator)
if(NOT HX_GLSLANG)
  message(FATAL_ERROR "glslangValidator (package glslang-tools) not found: run tools/install-deps.sh")
endif()
pkg_check_modules(SPIRV_CROSS IMPORTED_TARGET GLOBAL spirv-cross-c-shared)
if(NOT SPIRV_CROSS_FOUND)
  message(FATAL_ERROR "spirv-cross-c-shared (package libspirv-cross-c-shared-dev) not found: run tools/install-deps.sh")
endif()

# Compiled programs, under their logical name + "_hlsl" as the shader cache opens them.
set(HX_SHADER_DIR ${CMAKE_BINARY_DIR}/shaders)
# Programs include from here: #include "common/x.hlsli".
set(HX_SHADER_INCLUDE_DIR ${PROJECT_SOURCE_DIR}/shaders)
# glslangValidator's options for every program. -fhlsl_functionality1 keeps each input's HLSL
# semantic (the input table); --hlsl-dx-position-w gives the pixel stage SV_Position.w as
# Direct3D does (w, not GL's 1/w).
set(HX_GLSLANG_FLAGS -D -V -fhlsl_functionality1 --hlsl-dx-position-w --quiet -I${HX_SHADER_INCLUDE_DIR})

# hx_shader(<logical name> SOURCE <file.hlsl> ENTRY <function> [DEFINES A=1 ...] [DUAL_SOURCE]
#           [TARGET <custom target> OUTPUT_DIR <dir>])
# Compiles one program: the stage comes from the name (.vso vertex, .pso pixel), SOURCE is
# relative to the calling folder, and the result is <dir>/<logical name>_hlsl. DUAL_SOURCE makes
# a pixel program's SV_Target1 the second source of dual-source blending (GL location 0, index 1)
# rather than a second target: Direct3D leaves that to the blend state, GL to the program, and
# glslang 12 reads no HLSL attribute for it. By default the program belongs to hx_shaders and
# HX_SHADER_DIR; a test names its own target (a custom target of the same folder) and folder.
function(hx_shader name)
  cmake_parse_arguments(A "DUAL_SOURCE" "SOURCE;ENTRY;TARGET;OUTPUT_DIR" "DEFINES" ${ARGN})
  if(name MATCHES "\\.vso$")
    set(stage vert)
    set(tool_stage vs)
  elseif(name MATCHES "\\.pso$")
    set(stage frag)
    set(tool_stage ps)
  else()
    message(FATAL_ERROR "hx_shader(${name}): the logical name ends in .vso or .pso")
  endif()
  if(NOT A_SOURCE OR NOT A_ENTRY)
    message(FATAL_ERROR "hx_shader(${name}): SOURCE and ENTRY are required")
  endif()
  if(NOT A_TARGET)
    set(A_TARGET hx_shaders)
  endif()
  if(NOT A_OUTPUT_DIR)
    set(A_OUTPUT_DIR ${HX_SHADER_DIR})
  endif()
  cmake_path(ABSOLUTE_PATH A_SOURCE BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  set(out ${A_OUTPUT_DIR}/${name}_hlsl)
  set(spv ${CMAKE_CURRENT_BINARY_DIR}/hx_spirv/${name}.spv)
  cmake_path(GET out PARENT_PATH out_dir)
  cmake_path(GET spv PARENT_PATH spv_dir)
  file(MAKE_DIRECTORY ${out_dir} ${spv_dir})
  list(TRANSFORM A_DEFINES PREPEND -D)
  set(dual_source "")
  if(A_DUAL_SOURCE)
    set(dual_source --dual-source)
  endif()
  add_custom_command(OUTPUT ${spv}
    COMMAND ${HX_GLSLANG} ${HX_GLSLANG_FLAGS} -S ${stage} -e ${A_ENTRY} ${A_DEFINES} --depfile ${spv}.d -o ${spv} ${A_SOURCE}
    DEPENDS ${A_SOURCE}
    DEPFILE ${spv}.d
    COMMENT "Compiling HLSL ${name}"
    VERBATIM)
  add_custom_command(OUTPUT ${out}
    COMMAND hxshaderc --stage ${tool_stage} ${dual_source} --source ${A_SOURCE} ${spv} ${out}
    DEPENDS ${spv} hxshaderc
    COMMENT "Writing the program ${name}_hlsl"
    VERBATIM)
  target_sources(${A_TARGET} PRIVATE ${out})
endfunction()

add_custom_target(hx_shaders ALL)

# The engine's programs, one hx_shader call each: the logical name, the family's source in
# shaders/, the entry and the defines. Every program includes common/hx_common.hlsli.
hx_shader(engine/shaders/postprocess/postprocess.vso SOURCE shaders/postprocess/postprocess.hlsl ENTRY vsMain)
hx_shader(engine/shaders/postprocess/none.pso SOURCE shaders/postprocess/none.hlsl ENTRY psMain)
hx_shader(engine/shaders/postprocess/gamma.pso SOURCE shaders/postprocess/gamma.hlsl ENTRY psMain)
hx_shader(engine/shaders/common/fullScreenQuad.pso SOURCE shaders/common/fullScreenQuad.hlsl ENTRY psMain)
hx_shader(engine/shaders/transparentComposite.vso SOURCE shaders/transparentComposite.hlsl ENTRY vsMain)
hx_shader(engine/shaders/transparentComposite.pso SOURCE shaders/transparentComposite.hlsl ENTRY psMain)
hx_shader(engine/shaders/temporalAACombineEven.vso SOURCE shaders/temporalAACombine.hlsl ENTRY vsMain
  DEFINES ODD=0)
hx_shader(engine/shaders/temporalAACombineEven.pso SOURCE shaders/temporalAACombine.hlsl ENTRY psMain
  DEFINES ODD=0)
hx_shader(engine/shaders/temporalAACombineOdd.vso SOURCE shaders/temporalAACombine.hlsl ENTRY vsMain
  DEFINES ODD=1)
hx_shader(engine/shaders/temporalAACombineOdd.pso SOURCE shaders/temporalAACombine.hlsl ENTRY psMain
  DEFINES ODD=1)
hx_shader(engine/shaders/postprocess/bright.pso SOURCE shaders/postprocess/bright.hlsl ENTRY brightMain)
hx_shader(engine/shaders/postprocess/brightCombine.pso SOURCE shaders/postprocess/bright.hlsl ENTRY combineMain)
hx_shader(engine/shaders/postprocess/gaussianBlur.vso SOURCE shaders/postprocess/gaussianBlur.hlsl ENTRY vsMain)
hx_shader(engine/shaders/postprocess/gaussianBlur.pso SOURCE shaders/postprocess/gaussianBlur.hlsl ENTRY psMain)
hx_shader(engine/shaders/postprocess/gaussianBlurGamma.pso SOURCE shaders/postprocess/gaussianBlur.hlsl ENTRY psMain
  DEFINES GAMMA_IN=1)
hx_shader(engine/shaders/postprocess/gaussianBlurAdd.pso SOURCE shaders/postprocess/gaussianBlur.hlsl ENTRY psMain
  DEFINES ADD=1)
hx_shader(engine/shaders/postprocess/gaussianBlurAddGamma.pso SOURCE shaders/postprocess/gaussianBlur.hlsl
  ENTRY psMain DEFINES ADD=1 GAMMA_OUT=1)
# The optional passes a graph builder may add (none is in the default graph); their logical
# names begin engine/shader/, without the s, as the pass classes load them.
hx_shader(engine/shader/postprocess/ssao.vso SOURCE shaders/postprocess/ssao.hlsl ENTRY vsMain DEFINES WITH_NORMAL=0)
hx_shader(engine/shader/postprocess/ssao.pso SOURCE shaders/postprocess/ssao.hlsl ENTRY psMain DEFINES WITH_NORMAL=0)
hx_shader(engine/shader/postprocess/ssaoWithNormal.vso SOURCE shaders/postprocess/ssao.hlsl ENTRY vsMain
  DEFINES WITH_NORMAL=1)
hx_shader(engine/shader/postprocess/ssaoWithNormal.pso SOURCE shaders/postprocess/ssao.hlsl ENTRY psMain
  DEFINES WITH_NORMAL=1)
hx_shader(engine/shader/postprocess/filmicToneMapping.pso SOURCE shaders/postprocess/filmic.hlsl ENTRY psMain)
hx_shader(engine/shader/postprocess/downScaleDepth.pso SOURCE shaders/postprocess/downScaleDepth.hlsl ENTRY psMain)
hx_shader(engine/shader/postprocess/smaaEdgeDetection.vso SOURCE shaders/postprocess/smaa.hlsl ENTRY vsMain
  DEFINES PASS=0)
hx_shader(engine/shader/postprocess/smaaEdgeDetection.pso SOURCE shaders/postprocess/smaa.hlsl ENTRY psMain
  DEFINES PASS=0)
hx_shader(engine/shader/postprocess/smaaWeightCalculation.vso SOURCE shaders/postprocess/smaa.hlsl ENTRY vsMain
  DEFINES PASS=1)
hx_shader(engine/shader/postprocess/smaaWeightCalculation.pso SOURCE shaders/postprocess/smaa.hlsl ENTRY psMain
  DEFINES PASS=1)
hx_shader(engine/shader/postprocess/smaaNeighborBlending.vso SOURCE shaders/postprocess/smaa.hlsl ENTRY vsMain
  DEFINES PASS=2)
hx_shader(engine/shader/postprocess/smaaNeighborBlending.pso SOURCE shaders/postprocess/smaa.hlsl ENTRY psMain
  DEFINES PASS=2)
hx_shader(engine/shaders/shadowFilterESM.vso SOURCE shaders/shadowFilterESM.hlsl ENTRY vsMain)
hx_shader(engine/shaders/shadowFilterESM.pso SOURCE shaders/shadowFilterESM.hlsl ENTRY psMain)
hx_shader(engine/shaders/common/font.vso SOURCE shaders/common/font.hlsl ENTRY vsMain)
hx_shader(engine/shaders/common/font.pso SOURCE shaders/common/font.hlsl ENTRY psMain)
hx_shader(engine/shaders/common/fontOffScreen.pso SOURCE shaders/common/font.hlsl ENTRY psMain DEFINES OFF_SCREEN=1)
# The particle set: the five vertex programs of shaders/particle/particle.hlsl by define, and the
# one pixel program they share.
hx_shader(engine/shaders/particle/emissive.vso SOURCE shaders/particle/particle.hlsl ENTRY vsMain DEFINES KIND=0)
hx_shader(engine/shaders/particle/emissiveMesh.vso SOURCE shaders/particle/particle.hlsl ENTRY vsMain
  DEFINES KIND=1)
hx_shader(engine/shaders/particle/emissiveMeshSkinned.vso SOURCE shaders/particle/particle.hlsl ENTRY vsMain
  DEFINES KIND=1 SKINNED=1)
hx_shader(engine/shaders/particle/perVertexLitMesh.vso SOURCE shaders/particle/particle.hlsl ENTRY vsMain
  DEFINES KIND=1 LIT=1)
hx_shader(engine/shaders/particle/perVertexLitMeshSkinned.vso SOURCE shaders/particle/particle.hlsl ENTRY vsMain
  DEFINES KIND=1 LIT=1 SKINNED=1)
hx_shader(engine/shaders/particle/emissive.pso SOURCE shaders/particle/particle.hlsl ENTRY psMain)

# hx_shader_set(<base name> [DEFINES A=1 ...]): the 19 variant files of a shader set's base name
# from shaders/forward/forward.hlsl, in the order of the set's variant table: the forward vertex
# programs by vertex kind and light map, the depth vertex programs by vertex kind, the depth
# pixel program and the forward pixel programs by light map and shadow technique. DEFINES are
# the base name's own (its material block), given to every variant.
function(hx_shader_set base)
  cmake_parse_arguments(A "" "" "DEFINES" ${ARGN})
  set(source shaders/forward/forward.hlsl)
  set(kinds Static Skinned)
  foreach(pass forward depth)
    foreach(lightMap 0 1)
      if(pass STREQUAL depth AND lightMap)
        continue()  # depth programs have no light-map state
      endif()
      foreach(skinned 0 1)
        list(GET kinds ${skinned} kind)
        foreach(instanced 0 1)
          set(name ${base}_${pass}${kind})
          set(defines ${A_DEFINES} SKINNED=${skinned} INSTANCED=${instanced})
          if(pass STREQUAL depth)
            list(APPEND defines DEPTH=1)
          else()
            list(APPEND defines LIGHTMAP=${lightMap})
          endif()
          if(lightMap)
            string(APPEND name _lightMap)
          endif()
          if(instanced)
            string(APPEND name _inst)
          endif()
          hx_shader(${name}.vso SOURCE ${source} ENTRY vsMain DEFINES ${defines})
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  hx_shader(${base}_depth.pso SOURCE ${source} ENTRY psMain DEFINES ${A_DEFINES} DEPTH=1)
  set(shadowSuffixes "" _ESM _bakedShadow)
  foreach(shadow 0 1 2)
    list(GET shadowSuffixes ${shadow} shadowSuffix)
    foreach(lightMap 0 1)
      set(name ${base}_forward_dir1_pt0_spot0)
      if(lightMap)
        string(APPEND name _lightMap)
      endif()
      hx_shader(${name}${shadowSuffix}.pso SOURCE ${source} ENTRY psMain
        DEFINES ${A_DEFINES} LIGHTMAP=${lightMap} SHADOW=${shadow})
    endforeach()
  endforeach()
endfunction()

# The sample's shader sets, one base name per material block: a base name whose programs read
# b10 and t15 is only used by sets that declare them, so that no draw reads what the last pass
# left bound there.
hx_shader_set(action/shaders/sample/sampleLit DEFINES MATERIAL=0 TRANSPARENT=0)
hx_shader_set(action/shaders/sample/sampleLitTextured DEFINES MATERIAL=1 TRANSPARENT=0)
hx_shader_set(action/shaders/sample/sampleLitTranslucent DEFINES MATERIAL=1 TRANSPARENT=1)
