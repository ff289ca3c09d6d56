#!/bin/sh
# Builds the benchmarks (Release), runs every one of them 5 times in interleaved order, and prints
# one table: hot path, engine median, baseline median (same binary, same run), ratio, goal.
# Single-threaded benchmarks run pinned to one core (BENCH_CPU, default the last one); the job
# benchmark runs unpinned. The heap benchmark runs twice: as shipped, and with glibc's front caches
# off. BENCH_MIN_TIME sets the seconds per repetition (default 0.5). Results stay in
# build/bench/results/. It builds in build/ and runs what it built, so it holds the checkout's lock
# as the test commands do (tools/checkout-lock.sh). Its build and runs are steps (hx_run_step,
# tools/signals.sh): Ctrl-C, a kill or a closed terminal ends the one running at once.
set -eu
cd "$(dirname "$0")/.."
. tools/waits.sh
. tools/signals.sh
. tools/checkout-lock.sh
hx_exit_on_signals
hx_hold_checkout "$(pwd)" bench || exit 1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_BUILD_BENCH=ON >/dev/null
hx_run_step cmake --build build -j "${BENCH_JOBS:-4}" --target bench_core bench_gfx bench_gl bench_heap bench_job bench_script bench_render \
  bench_scene bench_world bench_sound bench_physics bench_audio bench_ui bench_actionui bench_action bench_bt bench_anim bench_camera bench_script_component bench_scriptbind \
  bench_particles bench_sample bench_e2e >/dev/null

out=build/bench/results
mkdir -p "$out"
cpu="${BENCH_CPU:-$(($(nproc) - 1))}"
pin="taskset -c $cpu"
command -v taskset >/dev/null || pin=""

run() {  # run <result name> <binary> [pin]
  name=$1
  binary=$2
  prefix=""
  [ "${3:-}" = pin ] && prefix=$pin
  echo "running $binary${prefix:+ on core $cpu} ..." >&2
  hx_run_step $prefix "build/bench/$binary" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_min_time="${BENCH_MIN_TIME:-0.5}" \
    --benchmark_format=json --benchmark_out="$out/$name.json" --benchmark_out_format=json >/dev/null
}

run heap bench_heap pin
GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.mxfast=0 run heap_nofront bench_heap pin
run world bench_world pin
run render bench_render pin
run scene bench_scene pin
run job bench_job
run script bench_script pin
run scriptbind bench_scriptbind pin
run core bench_core pin
run gfx bench_gfx pin
# The GL back end on Mesa's llvmpipe through SDL's offscreen driver, at CI's two cores; llvmpipe
# runs threads of its own, so it is not pinned.
LP_NUM_THREADS=2 SDL_VIDEODRIVER=offscreen run gl bench_gl
run sound bench_sound pin
run physics bench_physics pin
run audio bench_audio
run ui bench_ui pin
run actionui bench_actionui pin
run action bench_action pin
run bt bench_bt pin
run script_component bench_script_component pin
run anim bench_anim pin
run camera bench_camera pin
run particles bench_particles pin
run sample bench_sample pin
# The play-through needs a display: a virtual one when none is set (tools/with-display.sh). Its
# frame times are recorded once and replayed, so one repetition holds them all. Its GL run (a child
# process) draws offscreen.
echo "running bench_e2e ..." >&2
hx_run_step tools/with-display.sh build/bench/bench_e2e --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$out/e2e.json" --benchmark_out_format=json >/dev/null

echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
python3 - "$out" <<'PY'
import json, os, sys

out = sys.argv[1]
medians = {}
for file in os.listdir(out):
    if not file.endswith(".json"):
        continue
    data = json.load(open(os.path.join(out, file)))
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median" and "per_item" in b:
            medians[(file[:-5], b["run_name"])] = b["per_item"] * 1e9

# hot path, result, engine run, baseline run, goal: ("ratio", max) or ("ns", max) or None
rows = [
    ("heap alloc+free vs glibc as shipped", "heap", "HeapAllocFreePairs", "MallocAllocFreePairs", None),
    ("heap alloc+free vs glibc, front caches off", "heap_nofront", "HeapAllocFreePairs", "MallocAllocFreePairs", ("ratio", 1.0)),
]
for n in (250, 1000, 4096):
    rows.append((f"world update per entity step, {n} entities", "world", f"WorldFixedStep/{n}",
                 f"PlainVirtualCalls/{n}", ("ratio", 2.0)))
rows += [
    ("render replay, bindings change every 10 commands", "render", "BM_ReplayCommands/1",
     "BM_ReplaySwitchNullDevice/1", ("ns", 10.0)),
    ("render replay, same vs switch into the stand-in", "render", "BM_ReplayCommands/1", "BM_ReplaySwitchContext/1", None),
    ("render replay, bindings change every 160 commands", "render", "BM_ReplayCommands/16",
     "BM_ReplaySwitchNullDevice/16", None),
]
for n in (2000, 10000, 50000):
    rows.append((f"render record, {n} commands", "render", f"BM_RecordCommands/{n}", f"BM_RecordCopy/{n}",
                 ("ratio", 1.1)))
rows.append(("render record, 2000 commands (time)", "render", "BM_RecordCommands/2000", "BM_RecordCopy/2000", ("ns", 5.0)))
rows += [
    ("bloom graph execute per frame at 864 x 480 vs its passes alone", "scene", "BM_ExecuteBloomGraph",
     "BM_RecordBloomPassesBaseline", ("ratio", 1.5)),
    ("bloom graph execute per frame at 864 x 480 (time)", "scene", "BM_ExecuteBloomGraph",
     "BM_RecordBloomPassesBaseline", ("ns", 10000.0)),
]
rows += [
    ("scene addScene + endAdd per queued item (2,000 meshes, cells off, casting light) vs sphere test + append",
     "scene", "BM_AddSceneEndAdd", "BM_AddSceneBaseline", None),
    ("scene addScene + endAdd per queued item (time)", "scene", "BM_AddSceneEndAdd", "BM_AddSceneBaseline",
     ("ns", 1000.0)),
    ("skin palette writes per joint vs a straight copy", "scene", "BM_WritePalettes", "BM_WritePalettesCopy",
     ("ratio", 1.5)),
    ("render queue sortAscending per item (10,000 random keys) vs the quicksort on bare keys", "scene",
     "BM_SortQueue", "BM_SortQueueBaseline", ("ratio", 1.5)),
    ("render queue sortAscending per item (time)", "scene", "BM_SortQueue", "BM_SortQueueBaseline", ("ns", 200.0)),
]
rows += [
    ("scene forward drawQueues per item (2,000 items, queues 0-7, a third in runs) vs the same records", "scene",
     "BM_RecordForwardItems", "BM_RecordForwardBaseline", ("ratio", 1.5)),
    ("scene forward drawQueues per item (time)", "scene", "BM_RecordForwardItems", "BM_RecordForwardBaseline",
     ("ns", 500.0)),
    ("scene drawCasters per item (2,000 items, queues 4-8, a third in runs) vs the same records", "scene",
     "BM_RecordCasterItems", "BM_RecordCasterBaseline", ("ratio", 1.5)),
    ("scene drawCasters per item (time)", "scene", "BM_RecordCasterItems", "BM_RecordCasterBaseline", ("ns", 250.0)),
    ("mesh addToWorld per mesh (4,000 static) vs std::vector push_back", "scene", "BM_MeshAddToWorld",
     "BM_MeshAddBaseline", None),
    ("mesh removeFromWorld per mesh (4,000 static, entry order) vs std::vector erase", "scene",
     "BM_MeshRemoveFromWorld", "BM_MeshRemoveBaseline", ("ratio", 1.2)),
    ("mesh removeFromWorld per mesh (time)", "scene", "BM_MeshRemoveFromWorld", "BM_MeshRemoveBaseline",
     ("ns", 2000.0)),
    ("mesh postUpdate per mesh (4,000) vs copying the same matrices between the same places", "scene", "BM_MeshPostUpdate",
     "BM_MeshPostUpdateBaseline", ("ratio", 2.0)),
    ("mesh postUpdate per mesh (time)", "scene", "BM_MeshPostUpdate", "BM_MeshPostUpdateBaseline", ("ns", 20.0)),
]
for label, engine, goals in (
    ("mesh rayTest per visited triangle (10,000, one mesh) vs intersectTriangle over a float array",
     "BM_MeshRayTest", (1.5, 10.0)),
    ("mesh frustumTest per mesh (64, all beyond the far plane) vs six plane tests per sphere",
     "BM_MeshFrustumTest", (2.0, 20.0)),
    ("mesh getBoundingSphere per joint (64-joint skinned mesh) vs merging the placed spheres",
     "BM_MeshBoundingSphere", (2.0, 20.0)),
    ("mesh collectGeometry per triangle (10,000) vs copying the records into a std::vector",
     "BM_MeshCollectGeometry", (2.0, 40.0)),
):
    rows.append((label, "scene", engine, engine + "Baseline", ("ratio", goals[0])))
    rows.append((label.split(" vs ")[0] + " (time)", "scene", engine, engine + "Baseline", ("ns", goals[1])))
rows += [
    ("Light rayTest per call (arrow from the record) vs the shaft and tip ray tests alone", "scene",
     "BM_LightRayTest", "BM_LightRayBaseline", ("ratio", 1.3)),
    ("Light rayTest per call (time)", "scene", "BM_LightRayTest", "BM_LightRayBaseline", ("ns", 150.0)),
    ("Light frustumTest per call vs the capsule and cone frustum tests alone", "scene", "BM_LightFrustumTest",
     "BM_LightFrustumBaseline", ("ratio", 1.3)),
    ("Light frustumTest per call (time)", "scene", "BM_LightFrustumTest", "BM_LightFrustumBaseline", ("ns", 150.0)),
    ("Locator rayTest per call (three rods) vs the rod ray tests alone", "scene", "BM_LocatorRayTest",
     "BM_LocatorRayBaseline", ("ratio", 1.3)),
    ("Locator rayTest per call (time)", "scene", "BM_LocatorRayTest", "BM_LocatorRayBaseline", ("ns", 150.0)),
    ("LightProbeVolume box rayTest per call vs the box ray test alone", "scene", "BM_VolumeBoxRayTest",
     "BM_VolumeBoxRayBaseline", ("ratio", 1.3)),
    ("LightProbeVolume box rayTest per call (time)", "scene", "BM_VolumeBoxRayTest", "BM_VolumeBoxRayBaseline",
     ("ns", 150.0)),
]
rows += [
    ("light manager sampleLighting per object (4 lights, 2 probes, 2 volume borders) vs a plain sum", "scene",
     "BM_SampleLighting", "BM_SampleLightingBaseline", ("ratio", 2.0)),
    ("light manager sampleLighting per object (time)", "scene", "BM_SampleLighting", "BM_SampleLightingBaseline",
     ("ns", 200.0)),
]
for i, name in enumerate(("SSAO", "SSAO with normal", "SMAA edge detection", "SMAA weights", "SMAA blending",
                          "filmic tone mapping", "depth downscale", "copy")):
    rows.append((f"post-process pass render, {name}, vs copying its commands", "scene", f"BM_RenderPass/{i}",
                 f"BM_RenderPassCopy/{i}", ("ratio", 1.5)))
    rows.append((f"post-process pass render, {name} (time)", "scene", f"BM_RenderPass/{i}",
                 f"BM_RenderPassCopy/{i}", ("ns", 300.0)))
tbb = any(k[1].startswith("OneTbb") for k in medians)
base = "OneTbb" if tbb else "MutexQueue"
for shape, goal, counts in (("Empty", 1.0, (1, 2, 4)), ("ForkJoin", 1.1, (1, 2, 4)), ("Work", None, (1, 2, 4, 8))):
    for w in counts:
        rows.append((f"jobs {shape.lower()}, {w} workers, vs {'oneTBB' if tbb else 'mutex queue'}", "job",
                     f"JobSystem/{shape}/workers:{w}/real_time", f"{base}/{shape}/workers:{w}/real_time",
                     ("ratio", goal) if goal and tbb else None))
        if tbb:
            rows.append((f"jobs {shape.lower()}, {w} workers, vs mutex queue", "job",
                         f"JobSystem/{shape}/workers:{w}/real_time", f"MutexQueue/{shape}/workers:{w}/real_time", None))
rows += [
    ("GL back end clear + present by read-back, 1334 x 750 RGBA8, vs glClearTexSubImage + glGetTextureSubImage"
     " on a bare texture", "gl", "BM_GlClearPresent/real_time", "BM_GlClearReadBackBaseline/real_time", ("ratio", 1.1)),
    ("GL back end first-use upload, 1024 x 1024 RGBA8 with its mips, vs glTextureStorage2D + glTextureSubImage2D",
     "gl", "BM_GlFirstUseUpload/28/real_time", "BM_GlUploadBaseline/28/real_time", ("ratio", 1.1)),
    ("GL back end first-use upload, 1024 x 1024 BC3 with its mips, vs glTextureStorage2D + glCompressedTextureSubImage2D",
     "gl", "BM_GlFirstUseUpload/77/real_time", "BM_GlUploadBaseline/77/real_time", ("ratio", 1.1)),
    ("GL back end buffer updates, 2,000 x 64 bytes into a 4 MiB vertex buffer, each drawn, vs glNamedBufferSubData"
     " on a bare buffer", "gl", "BM_GlBufferUpdates/real_time", "BM_GlBufferUpdatesBaseline/real_time", ("ratio", 1.3)),
    ("GL back end frame of 10,000 textured quads into 1 x 1 (constants each draw, texture every 10, program every"
     " 100) vs the same GL calls in a plain loop", "gl", "BM_GlTexturedQuads/real_time",
     "BM_GlTexturedQuadsBaseline/real_time", ("ratio", 2.0)),
    ("GL back end quad scene at 1334 x 750: 10,000 textured, alpha-blended, depth-tested quads of 8-48 pixels"
     " (vertices refilled, constants each draw, texture every 10, program every 100, read-back present) per frame vs"
     " the same GL calls in a plain loop", "gl", "BM_GlQuadScene/0/real_time", "BM_GlQuadSceneBaseline/0/real_time",
     ("ratio", 1.15)),
    ("GL back end quad scene at 1 x 1 (the CPU path) vs the same GL calls in a plain loop", "gl",
     "BM_GlQuadScene/1/real_time", "BM_GlQuadSceneBaseline/1/real_time", ("ratio", 1.3)),
    ("GL back end state changes, 10,000 draws each changing one of two blend, rasterizer and depth-stencil states,"
     " vs the same GL calls made directly", "gl", "BM_GlStateChanges/real_time", "BM_GlStateChangesBaseline/real_time",
     ("ratio", 1.3)),
    ("engine frame of a floor and 200 lit boxes (half instanced) at 1334 x 750, shadows and bloom, vs the floor"
     " alone (time)", "gl", "BM_GlForwardScene/real_time", "BM_GlForwardSceneBaseline/real_time", ("ns", 25e6)),
]
rows += [
    ("script Vector3.__add vs hand-written", "script", "BM_Vector3Add", "BM_Vector3AddHand", ("ns", 40.0)),
    ("script three-number binding vs hand-written", "script", "BM_ThreeNumbers", "BM_ThreeNumbersHand", ("ratio", 1.1)),
    ("GameEntityManager.gameEntityGetPosition vs hand-written", "scriptbind", "BM_EntityPosition", "BM_EntityPositionHand", ("ratio", 1.1)),
    ("GameEntityManager.gameEntityGetPosition (time)", "scriptbind", "BM_EntityPosition", "BM_EntityPositionHand", ("ns", 60.0)),
    ("GameEntityManager.gameEntityGetAttributeF32, 8 attributes, vs hand-written", "scriptbind", "BM_EntityAttributeF32", "BM_EntityAttributeF32Hand", ("ratio", 1.1)),
    ("GameEntityManager.gameEntityGetAttributeF32 (time)", "scriptbind", "BM_EntityAttributeF32", "BM_EntityAttributeF32Hand", ("ns", 60.0)),
    ("AnimTreeNodeLerp.setInstanceWeight vs hand-written", "scriptbind", "BM_LerpSetInstanceWeight", "BM_LerpSetInstanceWeightHand", ("ratio", 1.1)),
    ("AnimTreeNodeLerp.setInstanceWeight (time)", "scriptbind", "BM_LerpSetInstanceWeight", "BM_LerpSetInstanceWeightHand", ("ns", 60.0)),
    ("AnimStatesInstance.getAnimTreeIdx, 8 states, vs hand-written", "scriptbind", "BM_StatesGetAnimTreeIdx", "BM_StatesGetAnimTreeIdxHand", ("ratio", 1.1)),
    ("AnimStatesInstance.getAnimTreeIdx (time)", "scriptbind", "BM_StatesGetAnimTreeIdx", "BM_StatesGetAnimTreeIdxHand", ("ns", 120.0)),
    ("notify trampoline per delivered notify vs a hand-written call", "scriptbind", "BM_NotifyTrampoline", "BM_NotifyTrampolineHand", ("ratio", 1.1)),
    ("notify trampoline per delivered notify (time)", "scriptbind", "BM_NotifyTrampoline", "BM_NotifyTrampolineHand", ("ns", 1000.0)),
    ("GameEventManager event with three values made and read, vs hand-written", "scriptbind", "BM_EventValues", "BM_EventValuesHand", ("ratio", 1.1)),
    ("GameEventManager event with three values made and read (time per call)", "scriptbind", "BM_EventValues", "BM_EventValuesHand", ("ns", 60.0)),
    ("AiBehaviorTreeBlackboard.getValueF32, 16 keys, vs hand-written", "scriptbind", "BM_BlackboardF32", "BM_BlackboardF32Hand", ("ratio", 1.1)),
    ("AiBehaviorTreeBlackboard.getValueF32 (time)", "scriptbind", "BM_BlackboardF32", "BM_BlackboardF32Hand", ("ns", 60.0)),
    ("GameWorld.getEntity, 1,000 dynamic entities, vs hand-written", "scriptbind", "BM_WorldGetEntity", "BM_WorldGetEntityHand", ("ratio", 1.1)),
    ("GameWorld.getEntity vs the native getDynamicEntity (the binding's share: engine minus baseline, goal < 60 ns)", "scriptbind", "BM_WorldGetEntity", "BM_WorldGetDynamicEntityNative", None),
    ("GameWorld.rayQuery, 100 boxes, vs hand-written", "scriptbind", "BM_WorldRayQuery", "BM_WorldRayQueryHand", ("ratio", 1.1)),
    ("PhysicsImplRigidBody.applyCentralImpulse vs hand-written", "scriptbind", "BM_ApplyCentralImpulse", "BM_ApplyCentralImpulseHand", ("ratio", 1.1)),
    ("PhysicsImplRigidBody.applyCentralImpulse (time)", "scriptbind", "BM_ApplyCentralImpulse", "BM_ApplyCentralImpulseHand", ("ns", 60.0)),
    ("GameEntityComponentPhysicsCharacter.isOnGround vs hand-written", "scriptbind", "BM_CharacterIsOnGround", "BM_CharacterIsOnGroundHand", ("ratio", 1.1)),
    ("GameEntityComponentPhysicsCharacter.isOnGround (time)", "scriptbind", "BM_CharacterIsOnGround", "BM_CharacterIsOnGroundHand", ("ns", 60.0)),
    ("Maths.sinF32 vs hand-written", "scriptbind", "BM_MathsSinF32", "BM_MathsSinF32Hand", ("ratio", 1.1)),
    ("BitOp32.bitAnd vs hand-written", "scriptbind", "BM_BitOp32BitAnd", "BM_BitOp32BitAndHand", ("ratio", 1.1)),
    ("Timer.getTotalTime vs hand-written", "scriptbind", "BM_TimerGetTotalTime", "BM_TimerGetTotalTimeHand", ("ratio", 1.1)),
    ("InputSystem.isKeyDown vs hand-written", "scriptbind", "BM_InputSystemIsKeyDown", "BM_InputSystemIsKeyDownHand", ("ratio", 1.1)),
    ("GfxCamera.getViewProjInv vs hand-written", "scriptbind", "BM_GfxCameraGetViewProjInv", "BM_GfxCameraGetViewProjInvHand", ("ratio", 1.1)),
    ("GameEntityComponentAudioEmitter.setVolume vs hand-written", "scriptbind", "BM_AudioEmitterSetVolume", "BM_AudioEmitterSetVolumeHand", ("ratio", 1.1)),
    ("ParticleEffect.setWorldTransform vs hand-written", "scriptbind", "BM_ParticleEffectSetWorldTransform", "BM_ParticleEffectSetWorldTransformHand", ("ratio", 1.1)),
    ("binding taking one native object: the registry check over the same binding reading a plain address",
     "scriptbind", "BM_ObjectArgumentChecked", "BM_ObjectArgumentAddress", ("over", 5.0)),
    ("FNV-1a of a 64-character name vs std::hash", "core", "Fnv1aName/64", "StdHashName/64", None),
    ("asset cache lookup vs std::unordered_map", "core", "CacheLookup128", "UnorderedMapLookup", None),
    ("stand-in context calls vs plain stores", "gfx", "BM_ContextCallReplay", "BM_PlainRecordReplay", None),
    ("stand-in context calls with an empty back end vs plain stores", "gfx", "BM_ContextCallReplayEmptyBackEnd",
     "BM_PlainRecordReplay", None),
    ("sound mix per voice frame vs a plain float sum", "sound", "Mix", "MixBaseline", None),
    ("MS-ADPCM decode per sample vs 16-bit PCM to float", "sound", "DecodeAdpcm", "DecodeBaseline", None),
    ("hxsample whole package (time, goal 5 s) vs writing its bytes as plain files", "sample", "GeneratePackage",
     "GeneratePlainFiles", ("ns", 5e9)),
    ("MS-ADPCM encode per sample (goal 50x real time at 22,050 Hz) vs storing 16-bit PCM", "sample", "EncodeAdpcm",
     "EncodeBaseline", ("ns", 1e9 / 22050 / 50)),
    ("physics step per body vs a plain Bullet world", "physics", "PhysicsStepEngine",
     "PhysicsStepRaw", None),
    ("physics closest-hit ray vs a plain Bullet world", "physics", "PhysicsRayEngine", "PhysicsRayRaw", None),
    ("character step, 32 walking on a mesh with crates, vs Bullet's kinematic controller", "physics",
     "CharacterStepEngine", "CharacterStepBullet", ("ratio", 2.0)),
    ("vehicle step, 32 driving on the same mesh with crates, vs the engine's character step", "physics",
     "VehicleStepEngine", "CharacterStepEngine", ("ratio", 1.0)),
    ("mesh ray per visited triangle, 10,000 triangles, vs the plain triangle loop", "physics", "MeshRayQuery",
     "MeshRayPlainLoop", ("ratio", 2.0)),
    ("mesh ray per visited triangle (time)", "physics", "MeshRayQuery", "MeshRayPlainLoop", ("ns", 10.0)),
    ("mesh triangle walk alone vs the plain triangle loop", "physics", "MeshWalkOnly", "MeshRayPlainLoop", None),
    ("trigger updateTouches per trigger, 64 with 4 bodies at rest, vs Bullet's pairs and manifolds", "physics",
     "TriggerUpdateTouches", "TriggerPairsBaseline", ("ratio", 2.0)),
    ("trigger updateTouches per trigger (time)", "physics", "TriggerUpdateTouches", "TriggerPairsBaseline",
     ("ns", 5000.0)),
    ("platform carryRiders + trackRiders, 12 riders, per step (time); baseline: Bullet moving the 12", "physics",
     "PlatformCarryAndTrack", "PlatformMoveBaseline", ("ns", 10000.0)),
    ("audio command appended, posted and run on the audio worker vs function pointers", "audio",
     "Batch/real_time", "BatchBaseline", ("ratio", 3.0)),
    ("audio command end to end (time)", "audio", "Batch/real_time", "BatchBaseline", ("ns", 20.0)),
    ("audio update3D handler vs the stand-in's 3D calculation", "audio", "Update3D", "Update3DBaseline",
     ("ratio", 1.2)),
    ("audio update3D handler (time)", "audio", "Update3D", "Update3DBaseline", ("ns", 250.0)),
    ("audio update per emitter, 256 with 64 in range and 32 voiced, vs a plain loop and std::sort", "audio",
     "EmitterUpdate", "EmitterUpdateBaseline", ("ratio", 2.0)),
    ("audio update per emitter (time)", "audio", "EmitterUpdate", "EmitterUpdateBaseline", ("ns", 40.0)),
    ("loadSound of a cached sound vs FNV-1a and std::unordered_map", "audio", "LoadSoundCached",
     "LoadSoundBaseline", ("ratio", 1.5)),
    ("UI buildVertices per item (256 items, 4 layers) vs a plain quad loop", "ui", "BM_UIBuildVertices",
     "BM_UIBuildBaseline", ("ratio", 2.0)),
    ("UI buildVertices per item (time)", "ui", "BM_UIBuildVertices", "BM_UIBuildBaseline", ("ns", 60.0)),
    ("UI draw recording per item vs a plain 208-byte command copy", "ui", "BM_UIDraw", "BM_UIDrawCopy",
     ("ratio", 1.2)),
    ("UI draw recording per item (time)", "ui", "BM_UIDraw", "BM_UIDrawCopy", ("ns", 20.0)),
    ("UI HUD frame (input, vertices, draws) per written quad vs the plain quad loop", "ui", "BM_UIHudFrame",
     "BM_UIHudBaseline", ("ratio", 2.0)),
    # 15 us per frame over its 102 quads.
    ("UI HUD frame per written quad (time)", "ui", "BM_UIHudFrame", "BM_UIHudBaseline", ("ns", 147.0)),
    ("font addText per glyph, 64-character line, left-aligned, vs a plain six-vertex loop", "ui",
     "BM_FontAddTextLeft", "BM_FontAddTextBaseline", ("ratio", 1.5)),
    ("font addText per glyph, left-aligned (time)", "ui", "BM_FontAddTextLeft", "BM_FontAddTextBaseline", ("ns", 25.0)),
    ("font addText per glyph, 64-character line, right-aligned, vs a plain six-vertex loop", "ui",
     "BM_FontAddTextRight", "BM_FontAddTextBaseline", ("ratio", 1.5)),
    ("font addText per glyph, right-aligned (time)", "ui", "BM_FontAddTextRight", "BM_FontAddTextBaseline",
     ("ns", 25.0)),
    ("font queryTextDrawSize per character vs a plain sum of the advances", "ui", "BM_FontQuerySize",
     "BM_FontQuerySizeBaseline", ("ratio", 1.5)),
    ("font queryTextDrawSize per character (time)", "ui", "BM_FontQuerySize", "BM_FontQuerySizeBaseline",
     ("ns", 4.0)),
    ("prompt icon update, gamepad look, provider with three codes, vs a plain table lookup", "actionui",
     "BM_PromptIconUpdate", "BM_PromptIconBaseline", ("ratio", 2.0)),
    ("prompt icon update (time)", "actionui", "BM_PromptIconUpdate", "BM_PromptIconBaseline", ("ns", 150.0)),
    ("HUD widgets frame (bars sliding, soul counter, boss bar) vs the same quads by a plain loop", "actionui",
     "BM_HudWidgetsFrame", "BM_HudWidgetsBaseline", ("ratio", 3.0)),
    ("HUD widgets frame (time)", "actionui", "BM_HudWidgetsFrame", "BM_HudWidgetsBaseline", ("ns", 5000.0)),
    ("result panels frame (dialog revealing, area panel counting, chapter panel mid-reveal) vs the same quads by a"
     " plain loop", "actionui", "BM_ResultPanelsFrame", "BM_ResultPanelsBaseline", ("ratio", 3.0)),
    ("result panels frame (time)", "actionui", "BM_ResultPanelsFrame", "BM_ResultPanelsBaseline", ("ns", 10000.0)),
    ("scroll list update, 40 rows with two captions, key held, spring running, vs the same work on plain records",
     "actionui", "BM_ScrollListUpdate", "BM_ScrollListBaseline", ("ratio", 3.0)),
    ("scroll list update (time)", "actionui", "BM_ScrollListUpdate", "BM_ScrollListBaseline", ("ns", 20000.0)),
    ("scroll list rows' design-space moves alone, share of the update", "actionui", "BM_ScrollListPositionCalls",
     "BM_ScrollListUpdate", None),
    ("pause menu frame, items page, fly-in running, key held, vs the same moves, alphas and quads by a plain loop",
     "actionui", "BM_PauseMenuFrame", "BM_PauseMenuBaseline", ("ratio", 3.0)),
    ("pause menu frame (time)", "actionui", "BM_PauseMenuFrame", "BM_PauseMenuBaseline", ("ns", 15000.0)),
    # main menu
    ("main-menu frame, page 0 during a cross-fade from page 1, two descriptions wiping, vs the same quads and alpha"
     " writes by a plain loop", "actionui", "BM_MainMenuFrame", "BM_MainMenuBaseline", ("ratio", 3.0)),
    ("main-menu frame (time)", "actionui", "BM_MainMenuFrame", "BM_MainMenuBaseline", ("ns", 25000.0)),
    # upgrade shop
    ("upgrade-shop frame, items tab with eight rows, key held, vs the same quads by a plain loop", "actionui",
     "BM_UpgradeShopFrame", "BM_UpgradeShopBaseline", ("ratio", 3.0)),
    ("upgrade-shop frame (time)", "actionui", "BM_UpgradeShopFrame", "BM_UpgradeShopBaseline", ("ns", 25000.0)),
    ("upgrade-shop affordability over 60 prices vs a plain compare-and-write loop", "actionui",
     "BM_UpgradeShopAffordability", "BM_UpgradeShopAffordabilityBaseline", ("ratio", 1.5)),
    ("upgrade-shop affordability (time)", "actionui", "BM_UpgradeShopAffordability",
     "BM_UpgradeShopAffordabilityBaseline", ("ns", 2000.0)),
    ("upgrade-shop frame, scythe tab with node 33's demonstration popping, vs the same quads by a plain loop",
     "actionui", "BM_UpgradeShopComboFrame", "BM_UpgradeShopComboBaseline", ("ratio", 3.0)),
    ("upgrade-shop combo frame (time)", "actionui", "BM_UpgradeShopComboFrame", "BM_UpgradeShopComboBaseline",
     ("ns", 30000.0)),
    ("upgrade-shop sword list rebuild, default progress, vs as many plain item records into an array", "actionui",
     "BM_UpgradeShopRebuildSword", "BM_UpgradeShopRebuildBaseline", ("ratio", 3.0)),
    ("upgrade-shop sword list rebuild (time)", "actionui", "BM_UpgradeShopRebuildSword",
     "BM_UpgradeShopRebuildBaseline", ("ns", 150000.0)),
    # main-menu options
    ("main-menu options frame, volume knob dragged, language list folded, vs the same quads and alpha writes by a"
     " plain loop", "actionui", "BM_MainMenuOptionsDrag", "BM_MainMenuOptionsBaseline", ("ratio", 3.0)),
    ("main-menu options frame (time)", "actionui", "BM_MainMenuOptionsDrag", "BM_MainMenuOptionsBaseline",
     ("ns", 20000.0)),
    # combat HUD
    ("combat HUD frame (updateInput, update, vertices; bars sliding, dialog revealing, area panel counting, boss bar"
     " shown) vs the same quads and alpha writes by a plain loop", "actionui", "BM_CombatHudFrame",
     "BM_CombatHudBaseline", ("ratio", 3.0)),
    ("combat HUD frame (time)", "actionui", "BM_CombatHudFrame", "BM_CombatHudBaseline", ("ns", 40000.0)),
    ("combo-tree build, every node (335 script calls), vs the same calls made by a Lua function", "action",
     "BM_ComboTreeBuild", "BM_ComboTreeBuildLua", ("ratio", 1.25)),
    ("combo-tree build (time)", "action", "BM_ComboTreeBuild", "BM_ComboTreeBuildLua", ("ns", 1000000.0)),
    ("combat frame, 10 enemies (update without the world step), vs the same reads and blender calls in a plain"
     " loop", "action", "BM_CombatFrame/10", "BM_CombatFrameBaseline/10", ("ratio", 1.5)),
    ("combat frame, 50 enemies, vs the plain loop", "action", "BM_CombatFrame/50", "BM_CombatFrameBaseline/50",
     ("ratio", 1.5)),
    ("combat frame, 100 enemies, vs the plain loop", "action", "BM_CombatFrame/100", "BM_CombatFrameBaseline/100",
     ("ratio", 1.5)),
    ("combat frame, 100 enemies (time)", "action", "BM_CombatFrame/100", "BM_CombatFrameBaseline/100",
     ("ns", 100000.0)),
    ("behaviour tree steady tick per instance vs direct node calls", "bt", "BM_BtSteadyTick",
     "BM_BtSteadyBaseline", ("ratio", 2.0)),
    ("behaviour tree steady tick per instance (time)", "bt", "BM_BtSteadyTick", "BM_BtSteadyBaseline",
     ("ns", 50.0)),
    ("Script component postUpdate per call, 4,000 components, vs the host's protected calls", "script_component",
     "ScriptComponentPostUpdate", "ScriptPostUpdateBaseline", ("ratio", 1.5)),
    ("Script component postUpdate per call (time)", "script_component", "ScriptComponentPostUpdate",
     "ScriptPostUpdateBaseline", ("ns", 250.0)),
    ("TaskScript tick, execute answering Running, vs the host's protected call", "script_component",
     "TaskScriptRunningTick", "TaskScriptBaseline", ("ratio", 1.5)),
    ("TaskScript tick (time)", "script_component", "TaskScriptRunningTick", "TaskScriptBaseline", ("ns", 400.0)),
    ("TaskScript under a DecoratorScript entered and left each tick, five undefined functions asked, vs one "
     "protected call", "script_component", "TaskScriptEnterTick", "TaskScriptBaseline", ("ratio", 6.0)),
    ("TaskScript entered and left each tick (time)", "script_component", "TaskScriptEnterTick", "TaskScriptBaseline",
     ("ns", 1500.0)),
    ("behaviour tree re-entry tick per instance vs direct node calls", "bt", "BM_BtReentryTick",
     "BM_BtReentryBaseline", ("ratio", 2.0)),
    ("behaviour tree re-entry tick per instance (time)", "bt", "BM_BtReentryTick", "BM_BtReentryBaseline",
     ("ns", 500.0)),
]
for i, shape in enumerate(("sphere", "box", "cylinder", "capsule", "cone")):
    rows.append((f"shape ray test, {shape}, vs its routine", "physics", f"PrimitiveRayQuery/{i}",
                 f"PrimitiveRayDirect/{i}", ("ns", 100.0)))
    rows.append((f"shape frustum test, {shape}, vs its routine", "physics", f"PrimitiveFrustumQuery/{i}",
                 f"PrimitiveFrustumDirect/{i}", ("ns", 100.0)))
rows.append(("capsule tessellation per triangle vs a copy of its triangles", "physics", "CapsuleTessellation",
             "CapsuleTriangleCopy", None))
for label, engine, baseline in (("rigid-body component, kinematic set following joints, per body",
                                 "RigidBodyKinematicFollow", "RigidBodyKinematicBaseline"),
                                ("rigid-body component, dynamic set writing joints, per body",
                                 "RigidBodyDynamicWriteBack", "RigidBodyDynamicBaseline")):
    rows.append((label + ", vs plain library calls", "physics", engine, baseline, ("ratio", 2.0)))
    rows.append((label + " (time)", "physics", engine, baseline, ("ns", 300.0)))
for label, engine, baseline in (("pose blend per joint, 64 joints", "Blend", "BlendBaseline"),
                                ("model pose per joint, 64 joints", "ComputeModelPose", "ModelPoseBaseline"),
                                ("skinning transforms per joint, 64 joints", "ComputeSkinningTransforms",
                                 "SkinningBaseline")):
    rows.append((label, "anim", engine, baseline, ("ratio", 1.25)))
    rows.append((label + " (time)", "anim", engine, baseline, ("ns", 8.0)))
rows += [
    ("sequence player world step, 8 sequences of 40 channels, vs a naive evaluator", "anim", "SequencePlayerUpdate",
     "SequenceNaiveBaseline", ("ratio", 1.5)),
    ("sequence player world step, 8 sequences of 40 channels (time)", "anim", "SequencePlayerUpdate",
     "SequenceNaiveBaseline", ("ns", 20000.0)),
    ("clip player sample per joint, 64 tracks", "anim", "ClipPlayerSample", "ClipSampleBaseline", ("ratio", 2.0)),
    ("clip player sample per joint, 64 tracks (time)", "anim", "ClipPlayerSample", "ClipSampleBaseline", ("ns", 10.0)),
    ("lerp of two clip players per joint", "anim", "LerpTwoPlayers", "LerpBaseline", ("ratio", 2.0)),
    ("lerp of two clip players per joint (time)", "anim", "LerpTwoPlayers", "LerpBaseline", ("ns", 25.0)),
    ("directional blend of three weighted players per joint vs the lerp baseline", "anim", "DirectionalThreeInputs",
     "LerpBaseline", None),
    ("instance list step per instance, two layers of 64 joints", "anim", "LayerSetListUpdate", "LayerSetBaseline",
     ("ratio", 1.25)),
    ("instance list step per instance, two layers of 64 joints (time)", "anim", "LayerSetListUpdate",
     "LayerSetBaseline", ("ns", 6000.0)),
    ("root-motion step, one clip of 64 joints", "anim", "RootMotionStep", "RootMotionBaseline", ("ratio", 1.1)),
    ("root-motion step, one clip of 64 joints (time)", "anim", "RootMotionStep", "RootMotionBaseline",
     ("ns", 4000.0)),
    ("skeletal mesh step, two LODs of 64 joints, mode 2 with bind-pose reset", "anim", "SkeletalMeshStep",
     "SkeletalMeshBaseline", ("ratio", 2.0)),
    ("skeletal mesh step, two LODs of 64 joints, mode 2 with bind-pose reset (time)", "anim", "SkeletalMeshStep",
     "SkeletalMeshBaseline", ("ns", 8000.0)),
    ("foot IK solve with its ground ray vs the bare physics ray query", "anim", "FootIKSolve", "FootIKBaseline",
     ("ratio", 2.0)),
    ("foot IK solve with its ground ray (time)", "anim", "FootIKSolve", "FootIKBaseline", ("ns", 5000.0)),
    ("hand IK solve vs a plain two-bone solve on matrices", "anim", "HandIKSolve", "HandIKBaseline", ("ratio", 2.0)),
    ("hand IK solve (time)", "anim", "HandIKSolve", "HandIKBaseline", ("ns", 2000.0)),
    ("particle acquireEffect of a cached resource (8 cached) vs FNV-1a + std::unordered_map", "particles",
     "AcquireEffect", "AcquireEffectBaseline", ("ratio", 1.5)),
    ("particle acquireEffect of a cached resource (time)", "particles", "AcquireEffect", "AcquireEffectBaseline",
     ("ns", 100.0)),
    ("particle createEffect + destroyEffect, four 256-particle billboards, vs malloc/free of its blocks",
     "particles", "CreateDestroyEffect", "CreateDestroyEffectBaseline", ("ratio", 2.0)),
    ("billboard emitter step per particle, 4096 in world space at steady state, vs a plain SoA particle loop",
     "particles", "BillboardEmitterStep", "BillboardStepBaseline", ("ratio", 2.0)),
    ("billboard emitter step per particle (time)", "particles", "BillboardEmitterStep", "BillboardStepBaseline",
     ("ns", 4.0)),
    ("mesh emitter step per particle, 256 of a rigid one-node model at steady state, vs a plain SoA particle loop",
     "particles", "MeshEmitterStep", "MeshStepBaseline", ("ratio", 2.0)),
    ("world particle update per particle, 64 effects of four 256-particle billboards, vs the bare emitter steps",
     "particles", "WorldParticleUpdate", "WorldParticleUpdateBaseline", ("ratio", 1.1)),
    ("particle sortDrawCommands per command, 2000 random keys, vs std::sort of the same keys", "particles",
     "SortDrawCommands", "SortDrawCommandsBaseline", ("ratio", 1.5)),
    ("particle draw pass per recorded command, 2000 billboard batches, vs a plain 208-byte record copy",
     "particles", "ParticlePass", "ParticlePassBaseline", ("ratio", 1.5)),
    ("buildMeshesUnlit per instance record, 512 particles of a one-node model, vs a plain 88-byte record copy",
     "particles", "BuildMeshesUnlit", "BuildMeshesBaseline", ("ratio", 2.0)),
    ("buildMeshesUnlit per instance record (time)", "particles", "BuildMeshesUnlit", "BuildMeshesBaseline",
     ("ns", 30.0)),
    ("buildMeshesLitSorted per instance record, 512 particles of a one-node model, vs a plain 88-byte record copy",
     "particles", "BuildMeshesLitSorted", "BuildMeshesBaseline", ("ratio", 2.0)),
    ("particle opacity map build per particle, N = 32, 1,024 particles of 4 x 4 cells, vs a one-float splat",
     "particles", "OpacityMapBuild", "OpacityMapBuildBaseline", None),
    ("particle opacity map sample vs a bilinear read of one float grid of the same size", "particles",
     "OpacityMapSample", "OpacityMapSampleBaseline", ("ratio", 2.0)),
    ("particle opacity map sample (time)", "particles", "OpacityMapSample", "OpacityMapSampleBaseline",
     ("ns", 40.0)),
    ("writeLitVertices per particle, 5 vertices in one probe volume, vs writeUnlitVertices", "particles",
     "WriteLitVertices", "WriteUnlitVertices", ("ratio", 4.0)),
    ("writeLitVerticesBent per particle, 5 vertices in one probe volume, vs writeUnlitVertices", "particles",
     "WriteLitVerticesBent", "WriteUnlitVertices", None),
    ("writeLitVerticesBentShadowed per particle, 5 vertices, N = 32 map, vs writeUnlitVertices", "particles",
     "WriteLitVerticesBentShadowed", "WriteUnlitVertices", None),
    ("billboard build per particle, level 0, AlignCamera, world, unsorted, 4096 particles, vs a plain copy of"
     " five prepared vertices and twelve indices", "particles", "BuildBillboards", "BuildBillboardsBaseline",
     ("ratio", 1.5)),
    ("billboard emitter step + build per particle, the same 4096 particles (time)", "particles",
     "UpdateAndBuildBillboards", "BuildBillboardsBaseline", ("ns", 5.0)),
    ("billboard build per particle, level 2 shadowed, sorted, 4096 particles, vs the same plain copy", "particles",
     "BuildBillboardsShadowedSorted", "BuildBillboardsBaseline", None),
    ("trail build per point, level 0, 4096 points, vs a plain copy of three prepared vertices and twelve indices",
     "particles", "BuildTrails", "BuildTrailsBaseline", None),
    ("billboard build per particle, level 1, AlignCamera, world, unsorted, vs the level-0 row", "particles",
     "BuildBillboardsLevel1", "BuildBillboards", ("ratio", 1.2)),
    ("billboard build per particle, level 2, AlignCamera, world, unsorted, vs the level-0 row", "particles",
     "BuildBillboardsLevel2", "BuildBillboards", None),
    ("billboard build per particle, level 2 shadowed, sorted, local, vs the level-0 row", "particles",
     "BuildBillboardsShadowedSortedLocal", "BuildBillboards", None),
    ("billboard build per particle, level 3, AlignCamera, world, unsorted (row 104), vs the level-0 row",
     "particles", "BuildBillboardsLevel3", "BuildBillboards", None),
    ("billboard build per particle, level 3 shadowed (row 106), vs the level-0 row", "particles",
     "BuildBillboardsLevel3Shadowed", "BuildBillboards", None),
    ("billboard build per particle, level 2, AlignFixed (row 88), vs the level-0 row", "particles",
     "BuildBillboardsLevel2Fixed", "BuildBillboards", None),
]
rows += [
    ("camera blender frame: two corner zones and a rail zone blending, two sources, two shakes, two zooms",
     "camera", "BlenderFrame", "BlenderFrameBaseline", ("ratio", 1.5)),
    ("camera blender frame (time)", "camera", "BlenderFrame", "BlenderFrameBaseline", ("ns", 10000.0)),
    ("camera blender combat frame: the frame above plus 16 combat targets and the boss camera with its rays"
     " against one static box", "camera", "BlenderCombatFrame", "BlenderCombatFrameBaseline", ("ratio", 1.5)),
    ("camera blender combat frame (time)", "camera", "BlenderCombatFrame", "BlenderCombatFrameBaseline",
     ("ns", 25000.0)),
]

# The whole frame on the stand-ins (no GL back end): main-thread and all-thread CPU per frame at the
# main menu and in the combat area, each beside the same count of frames of an empty world.
for area, run, goal in (("main menu", "MenuFrames", 3000000.0), ("combat area", "CombatFrames", 4000000.0)):
    for measure, what, limit in (("Wall", "wall time", None), ("MainCpu", "main-thread CPU", None),
                                 ("AllCpu", "all-thread CPU", goal)):
        rows.append((f"sample play-through, {area}, {what} per frame (mean) vs an empty world's frames", "e2e",
                     f"{run}{measure}/manual_time", f"EmptyWorldFrames{measure}/manual_time",
                     ("ns", limit) if limit else None))

# The same play-through drawing every frame through the GL back end (llvmpipe on two threads): a
# combat frame beside an idle one (the next chapter start's screen over an empty world), and beside
# the stand-in's combat frame. Goal: a combat frame under 33 ms.
for measure, what, limit in (("Wall", "wall time", 33000000.0), ("MainCpu", "main-thread CPU", None),
                             ("AllCpu", "all-thread CPU", None)):
    rows.append((f"sample play-through on GL, combat area, {what} per frame (mean) vs an idle frame on GL", "e2e",
                 f"GlCombatFrames{measure}/threads:2/scale:100/manual_time",
                 f"GlIdle2DFrames{measure}/threads:2/scale:100/manual_time", ("ns", limit) if limit else None))
rows.append(("sample play-through, combat area, wall time per frame (mean): GL vs the stand-in", "e2e",
             "GlCombatFramesWall/threads:2/scale:100/manual_time", "CombatFramesWall/manual_time", None))

# Every frame drawn on GL (llvmpipe at 2 and 8 threads, the scene at scale 1.0 and 0.75), each screen's
# frame beside one full-screen copy pass at 1334 x 750 measured in the same run. Goals: all-thread CPU
# of a combat or main-menu frame <= 18 copies at scale 1.0, <= 12 at 0.75; an idle 2D screen <= 8.
for threads in (2, 8):
    for scale, goal in ((100, 18.0), (75, 12.0)):
        for run, screen, limit in (("GlMenuFrames", "main menu", goal), ("GlCombatFrames", "combat", goal),
                                   ("GlIdle2DFrames", "idle 2D screen", 8.0)):
            for measure, what in (("Wall", "wall time"), ("MainCpu", "main-thread CPU"), ("AllCpu", "all-thread CPU")):
                rows.append((f"GL frame, {screen}, {threads} threads, scene scale {scale / 100:.2f}: {what} per frame"
                             " vs one full-screen copy pass", "e2e",
                             f"{run}{measure}/threads:{threads}/scale:{scale}/manual_time",
                             f"GlCopyPass{measure}/threads:{threads}/scale:{scale}/manual_time",
                             ("ratio", limit) if measure == "AllCpu" else None))

# The same at the quality level low (no temporal anti-aliasing, no shadows), the main menu and the
# fight beside the copy pass of their own run. Goals: all-thread CPU <= 11 copies at scale 1.0, <= 8
# at 0.75; the main thread <= 8 ms a frame.
for threads in (2, 8):
    for scale, goal in ((100, 11.0), (75, 8.0)):
        for run, screen in (("GlMenuFrames", "main menu"), ("GlCombatFrames", "combat")):
            for measure, what, limit in (("Wall", "wall time", None), ("MainCpu", "main-thread CPU", ("ns", 8e6)),
                                         ("AllCpu", "all-thread CPU", ("ratio", goal))):
                rows.append((f"GL frame at quality low, {screen}, {threads} threads, scene scale {scale / 100:.2f}:"
                             f" {what} per frame vs one full-screen copy pass", "e2e",
                             f"{run}{measure}/threads:{threads}/scale:{scale}/quality:low/manual_time",
                             f"GlCopyPass{measure}/threads:{threads}/scale:{scale}/quality:low/manual_time", limit))

def ns(v):
    return f"{v:.1f} ns" if v < 1000 else f"{v / 1000:.2f} us"

print(f"| hot path | engine | baseline | ratio | goal |")
print(f"|---|---|---|---|---|")
for label, result, engine, baseline, goal in rows:
    e, b = medians.get((result, engine)), medians.get((result, baseline))
    if e is None or b is None:
        print(f"| {label} | {ns(e) if e else 'missing'} | {ns(b) if b else 'missing'} | | |")
        continue
    ratio = e / b
    text = ""
    if goal:
        kind, limit = goal
        if kind == "ratio":
            # One decimal as a rule, more when the goal has them (1.15 is not 1.1).
            met, text = ratio <= limit, f"<= {limit:.1f}x" if limit == round(limit, 1) else f"<= {limit:g}x"
        elif kind == "over":  # engine minus baseline: the cost one step adds
            met, text = e - b <= limit, f"<= {limit:.0f} ns over the baseline ({e - b:.1f} ns)"
        else:
            met, text = e <= limit, f"<= {limit:.0f} ns"
        text += " met" if met else " MISSED"
    print(f"| {label} | {ns(e)} | {ns(b)} | {ratio:.2f}x | {text} |")

# The quad scene's first frame (llvmpipe compiles each program's machine code at its first draw): no goal.
path = os.path.join(out, "gl.json")
if os.path.exists(path):
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median" and "QuadScene" in b["run_name"] and "first_frame_ms" in b:
            print(f"| {b['run_name']}: first frame | {b['first_frame_ms']:.1f} ms | | | |")

# The launch on GL (2 threads) with Mesa's shader cache empty, then filled: the application entry to
# the end of the first presented frame, and the logo splash's longest frame; the most a frame after
# the splash takes beyond its neighbours (goal: 100 ms), with the user's cache and with Mesa's cache off.
for name, what, limit in (("GlFirstFrame", "launch to the end of the first presented frame", None),
                          ("GlSplashLongestFrame", "the logo splash's longest frame", None)):
    for temperature in ("Cold", "Warm"):
        v = medians.get(("e2e", f"{name}{temperature}/manual_time"))
        if v is not None:
            print(f"| GL {what}, shader cache {temperature.lower()} | {ns(v)} | | | |")
for threads in (2, 8):
    for scale in (100, 75):
        v = medians.get(("e2e", f"GlStallAfterSplash/threads:{threads}/scale:{scale}/manual_time"))
        if v is not None:
            print(f"| GL frame after the splash beyond its neighbours' median, {threads} threads, scale {scale / 100:.2f} "
                  f"| {ns(v)} | | | <= 100 ms {'met' if v <= 1e8 else 'MISSED'} |")

v = medians.get(("e2e", "GlStallAfterSplashCold/manual_time"))
if v is not None:
    print(f"| GL frame after the splash beyond its neighbours' median, Mesa's shader cache off, 2 threads, scale 1.00 "
          f"| {ns(v)} | | | <= 100 ms {'met' if v <= 1e8 else 'MISSED'} |")

start = medians.get(("e2e", "StartToFirstFrame/manual_time"))
if start is not None:
    print(f"| sample start-up: application entry to the end of the first presented frame | {ns(start)} | | | "
          f"<= 0.5 s {'met' if start <= 5e8 else 'MISSED'} |")

# The play-through's per-frame median and 99th percentile.
path = os.path.join(out, "e2e.json")
if os.path.exists(path):
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            print(f"| {b['run_name']}: frames {b['frames']:.0f}, median per frame | {ns(b['median'] * 1e9)} | | | |")
            print(f"| {b['run_name']}: 99th percentile per frame | {ns(b['p99'] * 1e9)} | | | |")

# Flatness of the world update and the job system's scaling with workers.
world = [medians.get(("world", f"WorldFixedStep/{n}")) for n in (250, 4096)]
if all(world):
    print(f"| world update per entity, 4096 against 250 entities | {ns(world[1])} | {ns(world[0])} | "
          f"{world[1] / world[0]:.2f}x | flat (<= 1.2x) {'met' if world[1] / world[0] <= 1.2 else 'MISSED'} |")
# An idle engine: the workers' CPU time and context switches over one second of 60 empty frames with
# a 2 ms main-thread flush and an audio batch each.
idle = medians.get(("job", "IdleEngine/workers:7/iterations:1"))
if idle is not None:
    share = idle / 1e9  # medians hold per_item in nanoseconds; this per_item is CPU seconds per second
    print(f"| jobs idle engine (7 workers): workers' CPU per second | {share * 100:.2f} % of a core | | | "
          f"< 1 % {'met' if share < 0.01 else 'MISSED'} |")
path = os.path.join(out, "job.json")
if os.path.exists(path):
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median" and b["run_name"] == "IdleEngine/workers:7/iterations:1":
            print(f"| jobs idle engine (7 workers): workers' context switches per second | "
                  f"{b['context_switches']:.0f} | | | |")
work = [medians.get(("job", f"JobSystem/Work/workers:{w}/real_time")) for w in (1, 4)]
if all(work):
    print(f"| jobs of 0.5 us, speed-up from 1 to 4 workers | {ns(work[1])} | {ns(work[0])} | "
          f"{work[0] / work[1]:.2f}x speed-up | >= 1.5x on an idle machine {'met' if work[0] / work[1] >= 1.5 else 'MISSED'} |")
PY
