// The platform layer: every service of the operating system that Spotlift uses.
// The system's code calls these interfaces and nothing else; each backend (Qt/SDL, headless,
// console) implements them. Backends keep no application state and decide no behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/raster.h"

namespace spl {

// ---- files ---------------------------------------------------------------------------------

// Device and inode of a file, to tell whether two paths name the same file.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
};

// What an open file was at one moment: a file whose stamp differs from the one taken when it
// was loaded has been changed since (written, truncated or touched).
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t sizeBytes = 0;
  int64_t modifiedSeconds = 0;      // st_mtim.tv_sec
  int64_t modifiedNanoseconds = 0;  // st_mtim.tv_nsec
};

inline bool SameStamp(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode && a.sizeBytes == b.sizeBytes &&
         a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanoseconds == b.modifiedNanoseconds;
}

// CreateUnnamed's answer when the folder's filesystem has no unnamed files.
constexpr int kUnnamedUnsupported = -2;

// Positioned file access with 64-bit offsets. Handles are small non-negative integers;
// -1 means failure. ReadAt and WriteAt are safe to call from several threads at once
// on different offsets of the same handle.
// What FileOps::OpenRead returns for a path that is not a regular file.
constexpr int kOpenNotRegularFile = -2;

class FileOps {
 public:
  virtual ~FileOps() = default;
  // Opens an existing regular file for reading, others may read it meanwhile. Returns the
  // handle, -1 when it cannot be opened, or kOpenNotRegularFile when the path names something
  // else (a FIFO, device, socket or folder), which is never opened for blocking reads.
  virtual int OpenRead(const std::string& path) = 0;
  // Creates (or truncates) a file for writing.
  virtual int CreateWrite(const std::string& path) = 0;
  // Reads up to byteCount bytes at offset; returns the bytes read (less at the end of the
  // file), or -1 on error.
  virtual int64_t ReadAt(int handle, uint64_t offset, void* buffer, size_t byteCount) = 0;
  // Writes all byteCount bytes at offset; false when not all could be written.
  virtual bool WriteAt(int handle, uint64_t offset, const void* buffer, size_t byteCount) = 0;
  // Copies up to byteCount bytes from one open file to another inside the kernel where it
  // can (copy_file_range), else through a buffer; returns the bytes copied (less at the end
  // of the source), or -1 on error.
  virtual int64_t CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset,
                            size_t byteCount) = 0;
  // Size of the open file in bytes, or -1.
  virtual int64_t SizeOf(int handle) = 0;
  // Closes the handle; false when the close reported an error (data may be lost).
  virtual bool Close(int handle) = 0;
  virtual bool Remove(const std::string& path) = 0;
  // Renames from over to, replacing to atomically.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Identity of an existing file; false when it does not exist.
  virtual bool Identify(const std::string& path, FileIdentity* identity) = 0;
  // Identity, size and modification time of an open file; false on error.
  virtual bool StampOf(int handle, FileStamp* stamp) = 0;
  // Flushes the file's data to the device (fsync); false on error.
  virtual bool Sync(int handle) = 0;
  // Flushes a folder's entries (fsync of the folder), so a rename in it is on disk; false on
  // error. A folder that cannot be flushed this way counts as flushed.
  virtual bool SyncFolder(const std::string& folder) = 0;
  // Creates a file with no name in folder, open for writing (O_TMPFILE); it vanishes unless
  // linked in. Returns kUnnamedUnsupported when the filesystem has no such files, -1 on error.
  virtual int CreateUnnamed(const std::string& folder) = 0;
  // Gives an unnamed file of CreateUnnamed the name path (which must not exist).
  virtual bool LinkUnnamed(int handle, const std::string& path) = 0;
};

// ---- system: memory and threads -----------------------------------------------------------------

// The body of a worker thread; its result is not used.
using ThreadBody = void* (*)(void* context);

// A thread started by SystemServices::StartThread, to be joined once.
struct ThreadHandle {
  uint64_t id = 0;  // the system's thread id (pthread_t)
};

class SystemServices {
 public:
  virtual ~SystemServices() = default;
  // Available physical memory in bytes.
  virtual uint64_t AvailablePhysicalMemory() = 0;
  // Threads the program may keep busy at once: the processors it may run on, at least 1.
  virtual uint32_t WorkerThreadCount();
  // Starts body(context) on a new thread. False when the system cannot start one (a process
  // limit, no memory for its stack); nothing runs then and the caller does with fewer.
  virtual bool StartThread(ThreadBody body, void* context, ThreadHandle* thread);
  // Waits for a thread of StartThread to end.
  virtual void JoinThread(const ThreadHandle& thread);
  // A large buffer of bytes (release with delete[]); null when the memory cannot be had.
  virtual uint8_t* AllocateBytes(uint64_t bytes);
  // Asks for bytes of memory for a recording read into memory: true when more than bytes
  // are free for it. A batch run takes them from one budget shared by its workers.
  virtual bool ClaimMemory(uint64_t bytes) { return AvailablePhysicalMemory() > bytes; }
  // True once the run was asked to stop (SIGINT or SIGTERM of the batch command): long work
  // ends early and reports that it stopped.
  virtual bool StopRequested() { return false; }
};

// ---- messages ------------------------------------------------------------------------------

// Message ids, with the values the window procedure dispatches on.
enum : uint32_t {
  kMsgCreate = 0x0001,
  kMsgDestroy = 0x0002,
  kMsgPaint = 0x000F,
  kMsgClose = 0x0010,
  kMsgQuit = 0x0012,
  kMsgCommand = 0x0111,
  kMsgTimer = 0x0113,  // wParam: the timer id given to SetTimer
  kMsgMouseMove = 0x0200,
  kMsgLButtonDown = 0x0201,
  kMsgLButtonUp = 0x0202,
  kMsgLButtonDblClk = 0x0203,
  kMsgRButtonDown = 0x0204,
  kMsgRButtonUp = 0x0205,
  kMsgKeyDown = 0x0100,      // wParam: the key (kKey...), lParam: kKeyMod... bits
  kMsgMButtonDown = 0x0207,  // the middle button; wParam and lParam as the other presses
  kMsgMouseWheel = 0x020A,   // wParam: notches in the high 16 bits (signed, + away from the
                             // user), the key-state word in the low 16; lParam: x and y
  kMsgDropFiles = 0x0233,    // a file was dropped on the window: UserInterface::TakeDroppedPath
};

// Keys of kMsgKeyDown, with the desktop's virtual-key values; letters and digits are their
// upper-case ASCII codes.
enum : uint32_t {
  kKeyDelete = 0x2E,
  kKeySpace = 0x20,
  kKeyPageUp = 0x21,
  kKeyPageDown = 0x22,
  kKeyEnd = 0x23,
  kKeyHome = 0x24,
  kKeyLeft = 0x25,
  kKeyRight = 0x27,
  kKeyF1 = 0x70,
  kKeyPlus = 0xBB,        // "+" (and "=" on its key)
  kKeyMinus = 0xBD,       // "-"
  kKeyBracketOpen = 0xDB,   // "["
  kKeyBracketClose = 0xDD,  // "]"
};
// Modifier bits of kMsgKeyDown's lParam.
enum : uint32_t { kKeyModShift = 1, kKeyModCtrl = 2 };

// Key-state bits of mouse messages.
enum : uint32_t {
  kMkLButton = 0x0001,
  kMkRButton = 0x0002,
  kMkShift = 0x0004,
  kMkControl = 0x0008,
  kMkMButton = 0x0010,
};

// The wheel message's wParam: signed notches and the key-state word.
inline uint32_t MakeWheelParam(int notches, uint32_t keys) {
  return (static_cast<uint32_t>(notches & 0xFFFF) << 16) | (keys & 0xFFFF);
}

struct Message {
  uint32_t id = 0;      // kMsg...
  uint32_t wParam = 0;  // command id, or key-state word of mouse messages
  uint32_t lParam = 0;  // mouse: x in the low 16 bits, y in the high 16 bits
};

inline uint32_t MakeMouseParam(int x, int y) {
  return (static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF);
}

// The one queue of the main window. Only the main loop takes messages off it; a gesture that
// lasts is advanced by the timer messages it asks for.
class MessageQueue {
 public:
  virtual ~MessageQueue() = default;
  // Waits for the next message (a timer that falls due becomes one); false when the run
  // should end (quit posted, or, headless, nothing queued and no timer set).
  virtual bool Get(Message* message) = 0;
  virtual void Post(const Message& message) = 0;
  virtual void PostQuit() = 0;
  // One-shot timer: delayMs from now a kMsgTimer with wParam timerId is queued. Setting an id
  // again restarts it; a tick of it still queued is dropped. The headless clock is virtual.
  virtual void SetTimer(uint32_t timerId, uint32_t delayMs) = 0;
  // Cancels the timer and drops a tick of it still queued; an id not set is ignored.
  virtual void KillTimer(uint32_t timerId) = 0;
  // Announces a worker thread that will post: until its last message Get waits for it
  // rather than ending the run (headless) when nothing else is queued.
  virtual void ExpectWorker() = 0;
  // Safe from any thread: queues a message of a worker and wakes Get; last ends what
  // ExpectWorker announced.
  virtual void PostFromWorker(const Message& message, bool last) = 0;
};

// ---- user interface: window, menus, dialogs, input -----------------------------------------

// Menu item states as the menu table stores them.
enum : uint32_t { kMenuEnabled = 0, kMenuChecked = 8, kMenuGrayed = 3 };

// One line of the menu bar table, in display order.
struct MenuEntry {
  int depth = 0;                // 0: a menu of the bar; 1: its item; 2: an item of a submenu
  const char* textSjis = "";    // Shift-JIS with "&" before the mnemonic; "" is a separator
  uint32_t commandId = 0;       // 0 for a menu or submenu heading and for separators
  uint32_t initialState = kMenuEnabled;
};

// The filters of the marks dialogs, in the order they are offered.
enum MarksDialogFilter : int32_t {
  kMarksFilterJson = 0,    // the JSON plan, *.json
  kMarksFilterLabels = 1,  // an Audacity label track, *.txt
  kMarksFilterEdl = 2,     // an EDL, *.edl
  kMarksFilterCount
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;
  // Builds the menu bar from the table (entries of depth d + 1 after an entry of depth d
  // belong to it).
  virtual void SetMenuBar(const MenuEntry* entries, size_t count) = 0;
  // The main window's surface: every drawing of the view and of progress lines goes here.
  virtual Surface& WindowSurface() = 0;
  // Shows what was drawn on the window surface at once (UpdateWindow).
  virtual void UpdateWindow() = 0;
  // Sets the title of the main window (Shift-JIS).
  virtual void SetTitle(const std::string& titleSjis) = 0;
  // Sets a menu item's state by command id.
  virtual void SetMenuState(uint32_t commandId, uint32_t state) = 0;
  // The state last set for a menu item (its initial state before that); kMenuGrayed for an
  // id the menu bar does not hold.
  virtual uint32_t MenuState(uint32_t commandId) {
    (void)commandId;
    return kMenuGrayed;
  }
  // Shows the key of a command beside its menu item (ASCII, e.g. "Ctrl+O"); the key itself
  // reaches the window as kMsgKeyDown.
  virtual void SetMenuKeyText(uint32_t commandId, const std::string& keyText) {
    (void)commandId;
    (void)keyText;
  }
  // Replaces the items of the recent-files list: the entries of the menu table whose command
  // id is firstCommandId + i show labels[i] (UTF-8 file names; an empty label hides the item).
  virtual void SetRecentFiles(uint32_t firstCommandId, const std::string* labels, size_t count) {
    (void)firstCommandId;
    (void)labels;
    (void)count;
  }
  // The path of the file dropped last, once per kMsgDropFiles; false when none is waiting.
  virtual bool TakeDroppedPath(std::string* path) {
    (void)path;
    return false;
  }
  // Modal message box with an OK button, owned by the main window (Shift-JIS texts).
  virtual void MessageBox(const std::string& textSjis, const std::string& captionSjis) = 0;
  // Modal question with Yes and No buttons, owned by the main window (Shift-JIS texts); true
  // for Yes. No is the default button, and closing the box answers No.
  virtual bool AskYesNo(const std::string& textSjis, const std::string& captionSjis) {
    (void)textSjis;
    (void)captionSjis;
    return false;
  }
  virtual void Beep() = 0;
  // The open dialog with a filter of every recording and one of "(*.wav)", starting at
  // initialPath. On OK fills path and returns true.
  virtual bool OpenFileDialog(const std::string& initialPath, std::string* path) = 0;
  // The open dialog of a marks file, with a filter of each kind (MarksDialogFilter order: the
  // JSON plan *.json, an Audacity label track *.txt, an EDL *.edl), starting at initialPath.
  // On OK fills path and returns true.
  virtual bool OpenMarksDialog(const std::string& initialPath, std::string* path) {
    (void)initialPath;
    (void)path;
    return false;
  }
  // The save dialog of a marks file with the same filters, starting at initialPath. On OK
  // fills path (as typed: no extension is added) and *filter with the chosen filter's
  // MarksDialogFilter, and returns true.
  virtual bool SaveMarksDialog(const std::string& initialPath, std::string* path,
                               int32_t* filter) {
    (void)initialPath;
    (void)path;
    (void)filter;
    return false;
  }
  // Opens a file with the program the desktop associates with it; false when no program
  // could be started for it.
  virtual bool ShellOpen(const std::string& path) = 0;
  // Left button: down now, or pressed since the last query.
  virtual bool LeftButtonState() = 0;
  // Enables or disables input to the main window (while a modal window runs).
  virtual void EnableMainWindow(bool enabled) = 0;
  // The language of the texts (CurrentLanguage()) was set: the backend's own texts, such as
  // its dialogs' buttons, follow it.
  virtual void LanguageChanged() {}
  // Progress of a long operation (done of total units); for a console progress bar.
  virtual void ReportProgress(uint64_t done, uint64_t total) { (void)done; (void)total; }
};

// ---- media device --------------------------------------------------------------------------

// Decoded sound of a source whose file holds no raw samples: 16-bit signed frames of the
// source's channels, interleaved. Called from the device's feeder thread only.
class PcmFeed {
 public:
  virtual ~PcmFeed() = default;
  // frameCount frames from firstFrame into out; past the end silence. False on failure.
  virtual bool ReadFrames(uint64_t firstFrame, int16_t* out, uint64_t frameCount) = 0;
};

// Where the samples lie in the file and how to play them.
struct MediaSource {
  std::string path;
  uint64_t dataOffset = 0;
  uint64_t dataSize = 0;
  uint16_t channels = 0;
  uint16_t bitsPerSample = 0;
  uint32_t sampleRate = 0;
  // Set for a decoded source: dataSize bytes of 16-bit frames come from here, not the file.
  std::shared_ptr<PcmFeed> feed;
};

class MediaDevice {
 public:
  virtual ~MediaDevice() = default;
  // Opens the device on a source; false when no device is available.
  virtual bool Open(const MediaSource& source) = 0;
  virtual uint32_t LengthMs() = 0;
  virtual uint32_t PositionMs() = 0;
  virtual void Seek(uint32_t milliseconds) = 0;
  // Starts playing from the current position to the end; returns at once.
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void Close() = 0;
};

// ---- the output-name window ----------------------------------------------------------------

// Defined in platform/name_window_host.h: creates the small modal settings window with its
// edit controls and runs its loop for the system's window procedure.
class NameWindowHost;

// Defined in platform/stretch_list_host.h: the tool window that lists the plan's stretches.
class StretchListHost;

// ---- the whole layer -----------------------------------------------------------------------

// What one run of the system is given. Pointers are owned by the backend.
struct Platform {
  FileOps* files = nullptr;
  SystemServices* system = nullptr;
  MessageQueue* queue = nullptr;
  UserInterface* ui = nullptr;
  MediaDevice* media = nullptr;
  NameWindowHost* nameWindow = nullptr;
  StretchListHost* stretchList = nullptr;  // none: the list is never shown
  // The command line as one string: program path, a space, the arguments.
  std::string commandLine;
};

}  // namespace spl
