#pragma once

// Lines that would leak what a player types or receives (typed characters,
// Socket.IO payloads) are printed only when CORVEX_TRACE is set to something
// other than "" or "0". Read once.
bool traceEnabled();
