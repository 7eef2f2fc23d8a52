/* The headset audio chip's configuration library: the entry points the program
 * calls, and the layouts of what passes through them. The program loads the
 * library at run time (platform/audio/ConfLibLoader.h); two builds of it come
 * from this tree: one over the ALSA mixer of the headset's USB audio card and a
 * scriptable fake for tests and the simulated run.
 *
 * Calling convention: the platform's default C convention (System V AMD64 on
 * x86-64 Linux, cdecl on 32-bit x86); every entry point is extern "C", takes a
 * fixed argument list and returns an int32_t status, 0 meaning success.
 *
 * Text: wchar_t, which is UTF-32 on Linux, zero-terminated. A read answer
 * fills at most CONFLIB_BUFFER_BYTES bytes, terminator included; the caller
 * still terminates the last element itself before it parses the answer.
 */
#ifndef ZELMORA_PLATFORM_AUDIO_CONFLIB_H
#define ZELMORA_PLATFORM_AUDIO_CONFLIB_H

#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The libraries export these five names and nothing else. */
#if defined(__GNUC__)
#define CONFLIB_API __attribute__((visibility("default")))
#else
#define CONFLIB_API
#endif

/* Flows of GetDeviceCount and GetDeviceById. */
#define CONFLIB_FLOW_RENDER 0  /* playback */
#define CONFLIB_FLOW_CAPTURE 1 /* recording */

/* Operations of PropertyControl. */
#define CONFLIB_OP_READ 0
#define CONFLIB_OP_WRITE 1

/* Size of every value and parameter buffer passed to PropertyControl. */
#define CONFLIB_BUFFER_BYTES 1024
#define CONFLIB_BUFFER_WCHARS (CONFLIB_BUFFER_BYTES / (int)sizeof(wchar_t))

/* Device types and states the program looks for. */
#define CONFLIB_TYPE_NONE 0
#define CONFLIB_TYPE_HEADPHONE 1
#define CONFLIB_TYPE_MICROPHONE 2
#define CONFLIB_STATE_ACTIVE 1

/* Bit of feature word 0 of a capture device: the voice changer is there. */
#define CONFLIB_FEATURE_VOICE_CHANGER 0x20000

/* One device of a flow, filled by GetDeviceById and passed back by value. */
typedef struct ConfLibDeviceDesc {
  int32_t id;    /* the library's own; not interpreted by the program */
  int32_t type;  /* CONFLIB_TYPE_...; 0 means no device */
  int32_t tag;   /* the library's own; not interpreted by the program */
  int32_t state; /* CONFLIB_STATE_ACTIVE when usable */
} ConfLibDeviceDesc;

/* The parameter block of "VirtualSurroundEffectControl": the effect selector,
 * the channel (-1 all) and a reserved value. */
typedef struct ConfLibSurroundParam {
  int32_t effect;
  int32_t channel;
  int32_t reserved;
} ConfLibSurroundParam;

/* The parameter block of the volume properties begins with the channel:
 * -1 for all channels, 0 or 1 for one. */
#define CONFLIB_CHANNEL_ALL (-1)

/* Value and parameter: the address of a variable that holds the address of a
 * CONFLIB_BUFFER_BYTES buffer; param may be null. A write passes the value in
 * the first four bytes (int32_t, or float for the volume properties); a read
 * answers with decimal text. "GetSupportFeature" answers at least seven
 * comma-separated fields: field 0 the feature bits, fields 4 and 6 the
 * library's own. */
CONFLIB_API int32_t ConfLibInit(void);
CONFLIB_API int32_t CreateDeviceList(void);
CONFLIB_API int32_t GetDeviceCount(int32_t flow, uint32_t* count);
CONFLIB_API int32_t GetDeviceById(int32_t flow, int32_t index, ConfLibDeviceDesc* desc);
CONFLIB_API int32_t PropertyControl(ConfLibDeviceDesc desc, const wchar_t* property, void** value, void** param,
                                    int32_t operation);

typedef int32_t (*ConfLibInitFn)(void);
typedef int32_t (*CreateDeviceListFn)(void);
typedef int32_t (*GetDeviceCountFn)(int32_t flow, uint32_t* count);
typedef int32_t (*GetDeviceByIdFn)(int32_t flow, int32_t index, ConfLibDeviceDesc* desc);
typedef int32_t (*PropertyControlFn)(ConfLibDeviceDesc desc, const wchar_t* property, void** value, void** param,
                                     int32_t operation);

#ifdef __cplusplus
}
#endif

#endif
