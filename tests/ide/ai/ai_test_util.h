#pragma once
// Helpers of the AI tests.
#include <QString>
#include <string>

#include "tests/support/qt_wait.h"

namespace aitest {

using testsupport::processEventsUntil;

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace aitest
