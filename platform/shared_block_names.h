#pragma once
// Names and places of the debugger channel's shared-memory blocks, which the IDE makes and a runtime attaches to.
#include <sys/types.h>

#include <string>

namespace platform {

// The system-wide name of the block `key` ("game_corvex", "game_debug") for the user `uid`: the key, "_u" and the
// decimal uid, e.g. "game_corvex_u1000".
//
// Both ends use this name as the QSharedMemory key, with Qt's temporary folder set to sharedBlockFolder() while the
// key is set and the block made or attached. Qt turns a key K into System V objects in that folder F; with L = the
// ASCII letters of K in order and H = the lower-case hex SHA-1 of K in UTF-8:
//   segment: shmget(ftok("F/qipc_sharedmemory_" L H, 'Q'), ...), mode 0600
//   its lock: a semaphore set of one, semget(ftok("F/qipc_systemsem_" L H, 'Q'), 1, ...), mode 0600, initial value
//             1, taken with semop(-1, SEM_UNDO) and given back with semop(+1, SEM_UNDO).
// ftok needs the file to exist; whoever comes first creates it empty (mode 0640).
// A runtime without Qt derives the same names from this function's result.
std::string sharedBlockName(const std::string& key, uid_t uid);

// The same for the user this process runs as (its effective uid).
std::string sharedBlockName(const std::string& key);

// The folder that holds the key files: "<base>/corvex-<uid>", the base being TMPDIR when set (so a program given
// its own TMPDIR has a channel of its own), else XDG_RUNTIME_DIR, else /tmp. Only this user may create files in it
// (sharedBlockFolderProblem), so nobody else can make the files whose identity names the blocks.
std::string sharedBlockFolder();

// Empty when `folder` is a directory (not a link) owned by this process's effective user with no access for group
// or others; else why it is not, as one line for the user.
std::string sharedBlockFolderProblem(const std::string& folder);

// Makes the folder with mode 0700 when it is missing, then checks it as above.
std::string prepareSharedBlockFolder(const std::string& folder);

// A System V object of the channel is trusted only when this user made it, owns it and gave nobody else access:
// creator and owner are the effective uid and the mode is exactly 0600.
bool trustedIpcOwner(uid_t creator, uid_t owner, unsigned mode);

// Empty when the objects at the System V keys of these key files are missing or trusted; else why not. A file that
// does not exist has no object.
std::string untrustedBlockObjects(const std::string& segmentFile, const std::string& semaphoreFile);

}  // namespace platform
