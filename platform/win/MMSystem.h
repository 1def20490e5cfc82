// The multimedia part of the Windows API that the sound recorder calls: the
// MCI string interface (the wave-audio device), the wave-out volume and the
// mixer. The devices themselves are the host's (moa::IHostDevices); these
// functions forward to them. Without devices the machine has no sound card:
// MCI commands fail, the wave-out volume cannot be read and there are no
// mixers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Windows.h"

namespace moa {
class IHost;
class IHostDevices;
}

using MMRESULT = UINT;
using MCIERROR = DWORD;
using DWORD_PTR = uintptr_t;
using UINT_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using CHAR = char;

struct HMIXER__;
struct HWAVEOUT__;
using HMIXER = HMIXER__*;
using HMIXEROBJ = HMIXER__*;  // a mixer handle, or a device index cast to one
using HWAVEOUT = HWAVEOUT__*;  // a wave-out handle, or a device index cast to one

// --- results ---------------------------------------------------------------
// 0 is success everywhere; the error values are ours.
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MIXERR_INVALLINE = 1024;
constexpr MMRESULT MIXERR_INVALCONTROL = 1025;
constexpr MMRESULT MIXERR_INVALVALUE = 1026;

// MCI errors: one value per kind of refusal, so a test can tell them apart.
constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 1;
constexpr MCIERROR MCIERR_UNRECOGNIZED_KEYWORD = MCIERR_BASE + 2;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 3;  // no device under that alias
constexpr MCIERROR MCIERR_DUPLICATE_ALIAS = MCIERR_BASE + 4;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 5;
constexpr MCIERROR MCIERR_BAD_INTEGER = MCIERR_BASE + 6;
constexpr MCIERROR MCIERR_OUTOFRANGE = MCIERR_BASE + 7;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 8;
constexpr MCIERROR MCIERR_INVALID_FILE = MCIERR_BASE + 9;     // not a PCM WAV we can play
constexpr MCIERROR MCIERR_FILE_NOT_SAVED = MCIERR_BASE + 10;
constexpr MCIERROR MCIERR_PARAM_OVERFLOW = MCIERR_BASE + 11;  // the reply does not fit
constexpr MCIERROR MCIERR_NO_CLOSING_QUOTE = MCIERR_BASE + 12;
constexpr MCIERROR MCIERR_NEW_REQUIRES_ALIAS = MCIERR_BASE + 13;
constexpr MCIERROR MCIERR_BAD_TIME_FORMAT = MCIERR_BASE + 14;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 15;  // e.g. play while recording
constexpr MCIERROR MCIERR_DEVICE_NOT_READY = MCIERR_BASE + 16;  // format change with data recorded
constexpr MCIERROR MCIERR_NO_DEVICE = MCIERR_BASE + 17;         // no sound devices at all
constexpr MCIERROR MCIERR_EXTRA_CHARACTERS = MCIERR_BASE + 18;

// --- MCI -------------------------------------------------------------------
// Sends one command text. On success the reply (when the command answers a
// value) is written as a NUL-terminated text into reply; commands that answer
// nothing leave an empty text there. On failure reply is left untouched.
MCIERROR mciSendString(const char* command, char* reply, UINT replyLength, HWND callback);

// --- wave-out volume --------------------------------------------------------
// Low word left, high word right, 0..65535 each.
MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume);
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);

// --- mixer -----------------------------------------------------------------
constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_MIXER = 0x71010001;
constexpr DWORD MIXERCONTROL_CT_CLASS_MASK = 0xF0000000;
constexpr DWORD MIXERCONTROL_CT_CLASS_LIST = 0x70000000;
constexpr DWORD MIXERCONTROL_CONTROLF_UNIFORM = 0x1;
constexpr DWORD MIXERCONTROL_CONTROLF_MULTIPLE = 0x2;
constexpr DWORD MIXERCONTROL_CONTROLF_DISABLED = 0x80000000;

constexpr DWORD MIXER_GETLINEINFOF_DESTINATION = 0;
constexpr DWORD MIXER_GETLINEINFOF_SOURCE = 1;
constexpr DWORD MIXER_GETLINECONTROLSF_ALL = 0;
constexpr DWORD MIXER_GETCONTROLDETAILSF_VALUE = 0;
constexpr DWORD MIXER_GETCONTROLDETAILSF_LISTTEXT = 1;
constexpr DWORD MIXER_SETCONTROLDETAILSF_VALUE = 0;

constexpr DWORD CALLBACK_NULL = 0;
constexpr DWORD CALLBACK_WINDOW = 0x10000;
constexpr UINT MM_MIXM_LINE_CHANGE = 0x3D0;
constexpr UINT MM_MIXM_CONTROL_CHANGE = 0x3D1;

// Line kinds. Wave-in and microphone have the values the sound recorder
// looks for; the others are ours.
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;

constexpr DWORD MIXERLINE_LINEF_ACTIVE = 0x1;
constexpr DWORD MIXERLINE_LINEF_SOURCE = 0x80000000;

constexpr size_t MAXPNAMELEN = 32;
constexpr size_t MIXER_SHORT_NAME_CHARS = 16;
constexpr size_t MIXER_LONG_NAME_CHARS = 64;

// Records keep the platform's 32-bit layouts (and sizes) where they hold no
// pointer; the two that hold one grow with it on 64-bit, which only our own
// layer ever sees.
struct MIXERCAPS {
  WORD wMid;
  WORD wPid;
  DWORD vDriverVersion;
  CHAR szPname[MAXPNAMELEN];
  DWORD fdwSupport;
  DWORD cDestinations;
};
static_assert(sizeof(MIXERCAPS) == 48);

struct MIXERLINE {
  DWORD cbStruct;
  DWORD dwDestination;
  DWORD dwSource;
  DWORD dwLineID;
  DWORD fdwLine;
  DWORD dwUser;  // the driver's own; 32 bits here
  DWORD dwComponentType;
  DWORD cChannels;
  DWORD cConnections;
  DWORD cControls;
  CHAR szShortName[MIXER_SHORT_NAME_CHARS];
  CHAR szName[MIXER_LONG_NAME_CHARS];
  struct {
    DWORD dwType;
    DWORD dwDeviceID;
    WORD wMid;
    WORD wPid;
    DWORD vDriverVersion;
    CHAR szPname[MAXPNAMELEN];
  } Target;
};
static_assert(sizeof(MIXERLINE) == 168);

struct MIXERCONTROL {
  DWORD cbStruct;
  DWORD dwControlID;
  DWORD dwControlType;
  DWORD fdwControl;
  DWORD cMultipleItems;
  CHAR szShortName[MIXER_SHORT_NAME_CHARS];
  CHAR szName[MIXER_LONG_NAME_CHARS];
  union {
    struct {
      LONG lMinimum;
      LONG lMaximum;
    };
    struct {
      DWORD dwMinimum;
      DWORD dwMaximum;
    };
    DWORD dwReserved[6];
  } Bounds;
  union {
    DWORD cSteps;
    DWORD cbCustomData;
    DWORD dwReserved[6];
  } Metrics;
};
static_assert(sizeof(MIXERCONTROL) == 148);

struct MIXERLINECONTROLS {
  DWORD cbStruct;
  DWORD dwLineID;
  union {
    DWORD dwControlID;
    DWORD dwControlType;
  };
  DWORD cControls;
  DWORD cbmxctrl;
  MIXERCONTROL* pamxctrl;
};
static_assert(sizeof(MIXERLINECONTROLS) == (sizeof(void*) == 8 ? 32 : 24));

struct MIXERCONTROLDETAILS {
  DWORD cbStruct;
  DWORD dwControlID;
  DWORD cChannels;
  union {
    HWND hwndOwner;
    DWORD cMultipleItems;
  };
  DWORD cbDetails;
  void* paDetails;
};
static_assert(sizeof(MIXERCONTROLDETAILS) == (sizeof(void*) == 8 ? 40 : 24));

struct MIXERCONTROLDETAILS_LISTTEXT {
  DWORD dwParam1;
  DWORD dwParam2;
  CHAR szName[MIXER_LONG_NAME_CHARS];
};
static_assert(sizeof(MIXERCONTROLDETAILS_LISTTEXT) == 72);

struct MIXERCONTROLDETAILS_UNSIGNED {
  DWORD dwValue;
};
struct MIXERCONTROLDETAILS_BOOLEAN {
  LONG fValue;
};
static_assert(sizeof(MIXERCONTROLDETAILS_UNSIGNED) == 4 && sizeof(MIXERCONTROLDETAILS_BOOLEAN) == 4);

UINT mixerGetNumDevs();
// With CALLBACK_WINDOW, callback is an HWND made by AllocateHWnd (Forms.h);
// line and control changes then reach its procedure from the message loop.
MMRESULT mixerOpen(HMIXER* mixer, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT mixerClose(HMIXER mixer);
MMRESULT mixerGetDevCaps(UINT_PTR mixer, MIXERCAPS* caps, UINT size);
MMRESULT mixerGetLineInfo(HMIXEROBJ mixer, MIXERLINE* line, DWORD flags);
MMRESULT mixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLS* controls, DWORD flags);
MMRESULT mixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);

// --- message windows ---------------------------------------------------------
// A hidden window that only receives messages: its procedure runs on the
// host's thread from inside the message loop. Ours, in place of a window
// class and CreateWindow.
using TWindowProc = LRESULT (*)(void* context, UINT message, WPARAM wParam, LPARAM lParam);
HWND CreateMessageWindow(TWindowProc proc, void* context);
BOOL DestroyMessageWindow(HWND window);
void* MessageWindowContext(HWND window);  // null when there is no such window
// Any thread: queues the message for the window; it is dropped when the window
// is gone by the time the loop gets to it.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// --- the loop ---------------------------------------------------------------
// Runs posted messages and due timers once (Application.ProcessMessages);
// true when it ran any. Never waits and never moves the clock.
bool ProcessPlatformMessages();
// Blocks until there is a message to run: a posted one, or a timer that is
// due. With clockMoves the caller waits for time to pass and the virtual
// clock moves to the next due timer; without, it waits for another thread's
// post and the virtual clock stays. False at once when there are no devices:
// then nothing is ever posted or due.
bool WaitPlatformMessage(bool clockMoves);

// --- where the calls go -------------------------------------------------------
// The host this copy of the platform forwards to (its devices, its program
// start): the kit binds it when the library loads and lets go of it when the
// library unloads; null while no host has loaded the library.
void SetPlatformHost(moa::IHost* host);
moa::IHost* PlatformHost();
// The devices this copy of the platform forwards to: the ones installed here
// (unit tests install an instance directly), else the bound host's, else none.
void SetPlatformDevices(moa::IHostDevices* devices);
moa::IHostDevices* PlatformDevices();
// The tag this copy of the platform puts on its timers, posts and mixer
// handles, so that the host can forget them when the library goes away.
const void* PlatformOwner();
