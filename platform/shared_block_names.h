#pragma once
// Names and places of the debugger channel's shared-memory blocks, which the IDE makes and a runtime attaches to.
#include <sys/types.h>

struct shmid_ds;

#include <string>

namespace platform {

// The system-wide name of the block `key` ("game_corvex", "game_debug") for the user `uid`: the key, "_u" and the
// decimal uid, e.g. "game_corvex_u1000".
//
// Both ends use this name as the QSharedMemory key, with Qt's temporary folder set to the channel folder while the
// key is set and the block made or attached. Qt turns a key K into System V objects in that folder F; with L = the
// ASCII letters of K in order and H = the lower-case hex SHA-1 of K in UTF-8:
//   segment: shmget(ftok("F/qipc_sharedmemory_" L H, 'Q'), ...), mode 0600
//   its lock: a semaphore set of one, semget(ftok("F/qipc_systemsem_" L H, 'Q'), 1, ...), mode 0600, initial value
//             1, taken with semop(-1, SEM_UNDO) and given back with semop(+1, SEM_UNDO).
// The IDE makes both key files, the segment and the lock before Qt sees the key (claimBlockKeys).
// A runtime without Qt derives the same names from this function's result.
std::string sharedBlockName(const std::string& key, uid_t uid);

// The same for the user this process runs as (its effective uid).
std::string sharedBlockName(const std::string& key);

// The variable in which the IDE names its channel folder to the games it starts (beside CORVEX_IDE, its pid).
constexpr const char kChannelFolderVariable[] = "CORVEX_IDE_FOLDER";

// Where the IDE makes its channel folder: TMPDIR when set, else XDG_RUNTIME_DIR, else /tmp (no trailing "/").
std::string channelFolderBase();

// Makes a new channel folder "<base>/corvex-<uid>-XXXXXX" with mkdtemp: a name nobody could hold in advance, mode
// 0700. Empty on failure, and `problem` says why (with the system's reason).
std::string makeChannelFolder(std::string* problem);

// The channel folder that CORVEX_IDE_FOLDER names; empty when it is not set.
std::string sharedBlockFolder();

// Empty when `folder` is a directory (not a link) owned by this process's effective user with no access for group
// or others; else why it is not, as one line for the user.
std::string sharedBlockFolderProblem(const std::string& folder);

// A System V object of the channel is trusted only when this user made it, owns it and gave nobody else access:
// creator and owner are the effective uid and the mode is exactly 0600. Empty when it is; else why not, as one line
// for the user naming `what` ("共享内存", "锁") and the real cause (another user, or this user's own wrong mode).
std::string ipcOwnerProblem(const std::string& what, uid_t creator, uid_t owner, unsigned mode);

// The same for the semaphore set or the segment `id` (also when it cannot be read). `info` (when given) receives
// the segment's state.
std::string semaphoreProblem(int id);
std::string segmentProblem(int id, struct shmid_ds* info = nullptr);
bool semaphoreTrusted(int id);
bool segmentTrusted(int id, struct shmid_ds* info = nullptr);

// The id of the lock that the IDE made at the key of the lock key file `file`, which records it on making the lock;
// -1 when the file records none. Only that lock is the file's: ftok keeps 16 bits of an inode, so another file's lock
// may sit at the same key.
int recordedLock(const std::string& file);
// The same for the segment that the IDE made at the key of the segment key file `file`.
int recordedSegment(const std::string& file);

// Makes the System V objects of block `name` in the private `folder` before Qt uses them: makes both key files, makes
// the segment of `size` bytes exclusively (mode 0600, recorded in its key file) and the lock, free, unless its key
// file records it already (recordedLock). A key file whose key something else occupies (another user's object, a
// segment of this user's in use, a lock of this user's that the file does not record) is replaced by a fresh one (a new
// inode, so a new key; 16 times at most); a segment of this user's that nobody is attached to (left by a crash) is
// removed first. Afterwards Qt only attaches, to this user's segment, and never uses or waits for another user's
// object. Empty on success; else why not, as one line for the user naming the real cause.
std::string claimBlockKeys(const std::string& folder, const std::string& name, size_t size);

// What the user can do when `problem` (from claimBlockKeys) is that the machine has no System V segment or semaphore
// left: free some or raise the system's limit. Empty for every other problem, where a private channel folder (TMPDIR)
// can help.
std::string machineLimitRemedy(const std::string& problem);

// Empty when both key files exist and the objects at their System V keys are missing or trusted; else why not.
std::string untrustedBlockObjects(const std::string& segmentFile, const std::string& semaphoreFile);

// A process's start time in clock ticks since boot (field 22 of /proc/<pid>/stat); 0 when it has ended (a zombie
// included) or cannot be read. The same pid with another start time is another process.
unsigned long long processStartTime(long pid);

// The IDE's pid from CORVEX_IDE's value: a plain decimal number above 1 (1 is init, which never ends); else 0.
long idePidFromText(const char* text);

}  // namespace platform
