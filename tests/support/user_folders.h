#pragma once
#include <string>

namespace testsupport {

// Points HOME and the XDG folders of this process, and so of every program it starts, at folders below `home` (made
// here), so that what libraries and tools keep per user (Chromium's profile, dconf's cache, the sound server's runtime
// link, shader and font caches) stays in the test's own folder. Also turns off the JVM's performance data, which
// keytool would otherwise write into /tmp/hsperfdata_<user> whatever TMPDIR says.
void usePrivateUserFolders(const std::string& home);

// JAVA_TOOL_OPTIONS with the flag that turns the JVM's performance data off added to `current`.
std::string withoutJvmPerfData(const std::string& current);

}  // namespace testsupport
