#include "platform/shared_block_names.h"

#include <unistd.h>

namespace platform {

std::string sharedBlockName(const std::string& key, uid_t uid) {
    return key + "_u" + std::to_string(uid);
}

std::string sharedBlockName(const std::string& key) {
    return sharedBlockName(key, ::geteuid());
}

}  // namespace platform
