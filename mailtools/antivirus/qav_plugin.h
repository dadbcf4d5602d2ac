#pragma once
// The C interface of anti-virus plug-in libraries. A plug-in exports any of the functions below
// under these exact names; none is required. Yes/no questions answer 0 for yes. Check and cure
// functions return the result codes of av_checker.h and write their report, NUL-terminated, into
// a result buffer of kQavResultSize bytes (kQavResultSize UTF-16 units for the wide forms), which
// the caller hands over zero-filled.
//
// Streams are objects with a table of functions, like the platform's COM streams: the caller owns
// them and they stay valid only during the call.

#include <cstdint>

extern "C" {

enum { kQavResultSize = 1025 };

typedef struct QavStream QavStream;

typedef struct QavStreamFunctions {
  // Each returns 0 on success. Read and Write report the bytes moved (fewer at the end of data).
  int32_t (*read)(QavStream* stream, void* buffer, uint32_t count, uint32_t* done);
  int32_t (*write)(QavStream* stream, const void* buffer, uint32_t count, uint32_t* done);
  // origin: 0 from the start, 1 from the current position, 2 from the end.
  int32_t (*seek)(QavStream* stream, int64_t offset, int32_t origin, uint64_t* position);
  int32_t (*size)(QavStream* stream, uint64_t* size);
} QavStreamFunctions;

struct QavStream {
  const QavStreamFunctions* functions;
};

typedef int32_t (*QAV_GetName_t)(char* buffer, int32_t size);
typedef int32_t (*QAV_GetVersion_t)(char* buffer, int32_t size);
typedef int32_t (*QAV_Initialize_t)(void);
typedef int32_t (*QAV_Uninitialize_t)(void);
typedef int32_t (*QAV_ComNeeded_t)(void);
typedef int32_t (*QAV_ConfigNeeded_t)(void);
typedef int32_t (*QAV_GetStatus_t)(void);
typedef int32_t (*QAV_Setup_t)(void);
typedef int32_t (*QAV_MemoryChecking_t)(void);
typedef int32_t (*QAV_FileChecking_t)(void);
typedef int32_t (*QAV_StreamChecking_t)(void);
typedef int32_t (*QAV_SetCfgData_t)(const void* data, int32_t size);
// Asked for the size first: *size is -1 and buffer is size itself; the plug-in stores the size
// it needs. Then buffer holds *size bytes.
typedef int32_t (*QAV_GetCfgData_t)(void* buffer, int32_t* size);
typedef int32_t (*QAV_CheckFile_t)(const char* path, char* result);
typedef int32_t (*QAV_CureFile_t)(const char* path, char* result);
typedef int32_t (*QAV_CheckMemory_t)(const void* data, int32_t size, char* result);
// Cures in place; *size may shrink.
typedef int32_t (*QAV_CureMemory_t)(void* data, int32_t* size, char* result);
typedef int32_t (*QAV_CheckStream_t)(QavStream* stream, char* result);
typedef int32_t (*QAV_CureStream_t)(QavStream* in, QavStream* out, char* result);
typedef int32_t (*QAV_CheckStreamEx_t)(QavStream* stream, char16_t* result,
                                       const char16_t* object_name);
typedef int32_t (*QAV_CureStreamEx_t)(QavStream* in, QavStream* out, char16_t* result,
                                      const char16_t* object_name);

}  // extern "C"
