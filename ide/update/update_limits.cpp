/*
 * Builds UpdateLimits from the defaults. A field is overridden only when its environment variable
 * parses as a positive integer that fits the field's type.
 */
#include "ide/update/update_limits.h"

#include <QString>
#include <limits>

namespace {

template <typename T>
void readPositive(const char* name, T* value) {
    bool ok = false;
    const qint64 read = qEnvironmentVariable(name).toLongLong(&ok);
    // The upper bound protects the int fields: a deadline of 3000000000 is ignored instead of
    // wrapping negative, and the default stays.
    if (ok && read > 0 && read <= std::numeric_limits<T>::max()) *value = static_cast<T>(read);
}

}  // namespace

UpdateLimits UpdateLimits::fromEnvironment() {
    UpdateLimits limits;
    readPositive("TRENVIO_UPDATE_MANIFEST_DEADLINE_MS", &limits.manifestDeadlineMs);
    readPositive("TRENVIO_UPDATE_PACKAGE_DEADLINE_MS", &limits.packageDeadlineMs);
    readPositive("TRENVIO_UPDATE_IDLE_TIMEOUT_MS", &limits.idleTimeoutMs);
    readPositive("TRENVIO_UPDATE_MAX_PACKAGE_BYTES", &limits.maxPackageBytes);
    readPositive("TRENVIO_UPDATE_MAX_UNPACKED_BYTES", &limits.maxUnpackedBytes);
    readPositive("TRENVIO_UPDATE_MAX_RATIO", &limits.maxCompressionRatio);
    return limits;
}
