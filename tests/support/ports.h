#pragma once

namespace testsupport {

// A loopback port that nothing listens on.
int closedPort();

}  // namespace testsupport
