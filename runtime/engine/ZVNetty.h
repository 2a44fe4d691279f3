#pragma once

// The Socket.IO client. Until it connects anywhere there is nothing to dispatch.
class ZVNetty {
public:
    // Main thread, once per frame: hands the oldest pending event to its listener.
    void dispatchEvents();
};
