// The GL back end's one table of GL entry points, filled once per context from SDL's look-up
// (no link against libGL or libEGL). The list holds only what the back end calls; a context
// missing any of them is refused, so no call ever goes through a null pointer. Types come from
// Debian's GL/glcorearb.h. Tests may replace an entry with a wrapper that counts or fakes calls.
#pragma once
#include <GL/glcorearb.h>

// X(pointer type, name without the "gl" prefix). Direct-state-access forms throughout.
#define HX_GL_FUNCTIONS(X)                                               \
  X(PFNGLGETERRORPROC, GetError)                                         \
  X(PFNGLGETSTRINGPROC, GetString)                                       \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                   \
  X(PFNGLENABLEPROC, Enable)                                             \
  X(PFNGLDISABLEPROC, Disable)                                           \
  X(PFNGLFINISHPROC, Finish)                                             \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                   \
  X(PFNGLCLIPCONTROLPROC, ClipControl)                                   \
  X(PFNGLDEBUGMESSAGECALLBACKPROC, DebugMessageCallback)                 \
  X(PFNGLDEBUGMESSAGECONTROLPROC, DebugMessageControl)                   \
  X(PFNGLCREATETEXTURESPROC, CreateTextures)                             \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                   \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                             \
  X(PFNGLTEXTURESTORAGE2DPROC, TextureStorage2D)                         \
  X(PFNGLTEXTURESTORAGE3DPROC, TextureStorage3D)                         \
  X(PFNGLTEXTURESUBIMAGE2DPROC, TextureSubImage2D)                       \
  X(PFNGLTEXTURESUBIMAGE3DPROC, TextureSubImage3D)                       \
  X(PFNGLCOMPRESSEDTEXTURESUBIMAGE2DPROC, CompressedTextureSubImage2D)   \
  X(PFNGLCOMPRESSEDTEXTURESUBIMAGE3DPROC, CompressedTextureSubImage3D)   \
  X(PFNGLTEXTUREVIEWPROC, TextureView)                                   \
  X(PFNGLTEXTUREPARAMETERIPROC, TextureParameteri)                       \
  X(PFNGLTEXTUREPARAMETERIVPROC, TextureParameteriv)                     \
  X(PFNGLCLEARTEXSUBIMAGEPROC, ClearTexSubImage)                         \
  X(PFNGLGETTEXTURESUBIMAGEPROC, GetTextureSubImage)                     \
  X(PFNGLGETCOMPRESSEDTEXTURESUBIMAGEPROC, GetCompressedTextureSubImage) \
  X(PFNGLCOPYIMAGESUBDATAPROC, CopyImageSubData)                         \
  X(PFNGLCREATEBUFFERSPROC, CreateBuffers)                               \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                               \
  X(PFNGLNAMEDBUFFERSTORAGEPROC, NamedBufferStorage)                     \
  X(PFNGLNAMEDBUFFERSUBDATAPROC, NamedBufferSubData)                     \
  X(PFNGLINVALIDATEBUFFERSUBDATAPROC, InvalidateBufferSubData)           \
  X(PFNGLCOPYNAMEDBUFFERSUBDATAPROC, CopyNamedBufferSubData)             \
  X(PFNGLGETNAMEDBUFFERSUBDATAPROC, GetNamedBufferSubData)               \
  X(PFNGLCREATEFRAMEBUFFERSPROC, CreateFramebuffers)                     \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                     \
  X(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, NamedFramebufferTexture)           \
  X(PFNGLCHECKNAMEDFRAMEBUFFERSTATUSPROC, CheckNamedFramebufferStatus)   \
  X(PFNGLCLEARNAMEDFRAMEBUFFERFVPROC, ClearNamedFramebufferfv)           \
  X(PFNGLCLEARNAMEDFRAMEBUFFERIVPROC, ClearNamedFramebufferiv)           \
  X(PFNGLCLEARNAMEDFRAMEBUFFERFIPROC, ClearNamedFramebufferfi)           \
  X(PFNGLBLITNAMEDFRAMEBUFFERPROC, BlitNamedFramebuffer)                 \
  X(PFNGLISENABLEDPROC, IsEnabled)                                       \
  X(PFNGLGETBOOLEANVPROC, GetBooleanv)                                   \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                       \
  X(PFNGLSTENCILMASKSEPARATEPROC, StencilMaskSeparate)                   \
  X(PFNGLCREATESHADERPROGRAMVPROC, CreateShaderProgramv)                 \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                 \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                       \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                               \
  X(PFNGLGETPROGRAMINTERFACEIVPROC, GetProgramInterfaceiv)               \
  X(PFNGLGETPROGRAMRESOURCEIVPROC, GetProgramResourceiv)                 \
  X(PFNGLGETPROGRAMRESOURCENAMEPROC, GetProgramResourceName)             \
  X(PFNGLGETUNIFORMIVPROC, GetUniformiv)                                 \
  X(PFNGLCREATEPROGRAMPIPELINESPROC, CreateProgramPipelines)             \
  X(PFNGLDELETEPROGRAMPIPELINESPROC, DeleteProgramPipelines)             \
  X(PFNGLBINDPROGRAMPIPELINEPROC, BindProgramPipeline)                   \
  X(PFNGLUSEPROGRAMSTAGESPROC, UseProgramStages)                         \
  X(PFNGLCREATEVERTEXARRAYSPROC, CreateVertexArrays)                     \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                     \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                           \
  X(PFNGLENABLEVERTEXARRAYATTRIBPROC, EnableVertexArrayAttrib)           \
  X(PFNGLDISABLEVERTEXARRAYATTRIBPROC, DisableVertexArrayAttrib)         \
  X(PFNGLVERTEXARRAYATTRIBFORMATPROC, VertexArrayAttribFormat)           \
  X(PFNGLVERTEXARRAYATTRIBIFORMATPROC, VertexArrayAttribIFormat)         \
  X(PFNGLVERTEXARRAYATTRIBBINDINGPROC, VertexArrayAttribBinding)         \
  X(PFNGLVERTEXARRAYVERTEXBUFFERPROC, VertexArrayVertexBuffer)           \
  X(PFNGLVERTEXARRAYBINDINGDIVISORPROC, VertexArrayBindingDivisor)       \
  X(PFNGLVERTEXARRAYELEMENTBUFFERPROC, VertexArrayElementBuffer)         \
  X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                             \
  X(PFNGLBINDTEXTUREUNITPROC, BindTextureUnit)                           \
  X(PFNGLCREATESAMPLERSPROC, CreateSamplers)                             \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                             \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                                   \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                       \
  X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                       \
  X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)                     \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                           \
  X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERSPROC, NamedFramebufferDrawBuffers)   \
  X(PFNGLVIEWPORTINDEXEDFPROC, ViewportIndexedf)                         \
  X(PFNGLDEPTHRANGEINDEXEDPROC, DepthRangeIndexed)                       \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                     \
  X(PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXBASEINSTANCEPROC, DrawElementsInstancedBaseVertexBaseInstance) \
  X(PFNGLCULLFACEPROC, CullFace)                                         \
  X(PFNGLFRONTFACEPROC, FrontFace)                                       \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                       \
  X(PFNGLCOLORMASKPROC, ColorMask)                                       \
  X(PFNGLPOLYGONMODEPROC, PolygonMode)                                   \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                       \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)               \
  X(PFNGLENABLEIPROC, Enablei)                                           \
  X(PFNGLDISABLEIPROC, Disablei)                                         \
  X(PFNGLBLENDFUNCSEPARATEIPROC, BlendFuncSeparatei)                     \
  X(PFNGLBLENDEQUATIONSEPARATEIPROC, BlendEquationSeparatei)             \
  X(PFNGLCOLORMASKIPROC, ColorMaski)                                     \
  X(PFNGLBLENDCOLORPROC, BlendColor)                                     \
  X(PFNGLSTENCILFUNCSEPARATEPROC, StencilFuncSeparate)                   \
  X(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate)                       \
  X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                               \
  X(PFNGLSCISSORPROC, Scissor)

// Holds one function pointer per X line of HX_GL_FUNCTIONS, plus the optional clamp entry. The
// members have no initializers, so unless the table is value-initialized they hold indeterminate
// values until hxGlLoadFunctions writes them. After a false return, the entries after the missing
// one stay unwritten, which is why the table must not be used then. Tests may overwrite individual
// members once loading has succeeded. To add a function, add one X line: the member and its load
// step both follow from it, and the name must be the GL name without "gl", because the loader
// builds the looked-up string by prefixing "gl".
struct hxGlFunctions {
// Turns each X(type, name) pair into a member declaration. This macro and the loader's HX_GL_LOAD
// walk the same list, so member names and looked-up strings cannot drift apart. For example,
// X(PFNGLSCISSORPROC, Scissor) becomes the member PFNGLSCISSORPROC Scissor here and a lookup of
// "glScissor" in the loader. The type must be the glcorearb.h pointer typedef that matches the
// function, because the loader reinterpret_casts the lookup's void* to it and nothing checks the
// signature.
#define HX_GL_MEMBER(type, name) type name;
  // Members are declared in list order, and the loader resolves them in that same order, so a
  // failure reports the earliest missing name. The helper macro is undefined straight away so it
  // does not leak into files that include this header. HX_GL_FUNCTIONS itself stays defined,
  // because the loader expands it again with its own step for each entry.
  HX_GL_FUNCTIONS(HX_GL_MEMBER)
#undef HX_GL_MEMBER
  // Optional (GL 4.6 or GL_ARB_polygon_offset_clamp): null when the context lacks it.
  PFNGLPOLYGONOFFSETCLAMPPROC PolygonOffsetClamp;
};

// Returns the entry point of a GL function by its full name ("glClearTexSubImage"), or null.
typedef void* (*hxGlLookup)(const char* name);

// Fills every entry of the table. False when a required name is missing: *missing then names it
// and the table must not be used. An optional entry the context lacks stays null.
bool hxGlLoadFunctions(hxGlFunctions* gl, hxGlLookup lookup, const char** missing);
