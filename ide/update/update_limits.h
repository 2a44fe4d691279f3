#pragma once
#include <QtGlobal>

// How long the update server may take and how much it may send, and how far a package may unpack. The defaults
// suit the real server; each can be set from the environment (the names beside them), which tests use.
struct UpdateLimits {
    int manifestDeadlineMs = 60 * 1000;          // TRENVIO_UPDATE_MANIFEST_DEADLINE_MS: the whole manifest
    int packageDeadlineMs = 2 * 60 * 60 * 1000;  // TRENVIO_UPDATE_PACKAGE_DEADLINE_MS: the whole package
    int idleTimeoutMs = 60 * 1000;               // TRENVIO_UPDATE_IDLE_TIMEOUT_MS: no byte arrives for this long
    qint64 maxPackageBytes = qint64(1) << 30;    // TRENVIO_UPDATE_MAX_PACKAGE_BYTES; the manifest's size if smaller
    qint64 maxUnpackedBytes = qint64(4) << 30;   // TRENVIO_UPDATE_MAX_UNPACKED_BYTES: all entries together
    int maxCompressionRatio = 100;               // TRENVIO_UPDATE_MAX_RATIO: unpacked bytes per package byte

    // The defaults with what the environment sets; a value that is not a positive number is ignored.
    static UpdateLimits fromEnvironment();
};
