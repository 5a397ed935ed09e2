#pragma once

// Keeps the plug-in's module in memory until the process ends, so that a thread of ours that the host no longer
// waits for can finish after the host has let the plug-in go. Safe to call from any thread, any number of times.
namespace ModulePin
{
void keepLoaded();
} // namespace ModulePin
