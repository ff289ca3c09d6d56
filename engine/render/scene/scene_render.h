// Scene rendering: the graphics engine's frame operations that turn a frame's sorted queues into
// render commands, engine first. beginRender records what every pass shares (samplers, the
// ggxLUT, the skin-palette upload, the dynamic buffers); render records the current layer's
// scene from the frame's first view (the shadow pass, frame constants, opaque and transparent
// passes); endRenderLayer records the layer's post-process graph and, with temporal
// anti-aliasing, the temporal combine, then advances the layer's frame. The game's render step
// calls beginRender, beginRenderLayer, the clears, render, endRenderLayer. They only append to
// the recording list and allocator, on the render job.
#pragma once
#include <cstdint>

struct hxGfxCamera;
struct hxGfxEngine;
struct hxGfxRenderLayer;
struct hxRenderer;

// Called between the passes with the current layer, its camera and the caller's value.
typedef void (*hxSceneRenderCallback)(hxGfxRenderLayer* layer, hxGfxCamera* camera, void* user);

// Samplers 0-3 on every stage, the ggxLUT at pixel slot 4, the used palette rows in one update
// (dropped, logged, when the allocator cannot hold their copy), then the dynamic vertex and
// index buffers' uploads.
void beginRender(hxGfxEngine* engine);

// The current layer's scene from the frame's first view, with the renderer's forward passes.
// On odd frames of a layer with temporal anti-aliasing the layer camera moves by half a pixel
// and its field of view becomes the layer's current frame value. Without a current layer or a
// frame view nothing is recorded (logged).
void render(hxGfxEngine* engine, hxRenderer* renderer, float totalTime, float elapsedTime,
            hxSceneRenderCallback beforeTransparency, void* beforeValue, hxSceneRenderCallback afterTransparency,
            void* afterValue);

// Closes the current layer's frame: its graph (into the layer's output, or with temporal
// anti-aliasing into this frame's history target, followed by the combine and the copy to the
// output), then the layer's frame advances and there is no current layer. Without a current
// layer nothing happens (logged).
void endRenderLayer(hxGfxEngine* engine);
