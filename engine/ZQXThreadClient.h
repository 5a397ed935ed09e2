#pragma once

// What the shared streaming worker reaches in each engine. Every live engine registers itself as one.
class ZQXThreadClient
{
public:
    // Refills the buffers that this client's streaming voices asked for. Runs on the worker thread.
    virtual void serviceStreams() = 0;

    virtual ~ZQXThreadClient();
};
