#pragma once

class ZQXThreadClient;

// The one worker thread of the process that services the streaming voices of every engine. A request releases the
// worker's semaphore once; each wake-up services every registered client once.
//
// The client list is guarded by a lock that the worker holds for a whole pass, so unregisterThreadClient returns
// only when no pass is servicing the client any more, and a removed client is never serviced again.

// Starts the worker with a fresh semaphore (count 0, maximum 999). Does nothing while it runs.
void startStreamWorker();

// Sets the quit flag, releases the semaphore once and joins the worker.
void stopStreamWorker();

bool isStreamWorkerRunning();

// Wakes the worker for one service pass. Returns false when no worker runs or the semaphore is at its maximum.
bool postStreamRequest();

void registerThreadClient (ZQXThreadClient* client);

// Removes the first occurrence of client, keeping the others in order. Waits for a pass in progress.
void unregisterThreadClient (ZQXThreadClient* client);
