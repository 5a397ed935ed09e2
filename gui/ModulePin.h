#pragma once

// Keeps the plug-in's module in memory until the process ends: an unload then unmaps nothing and runs none of the
// module's static destructors, so a thread of ours may go on after the host has let the plug-in go. Called before
// any such thread starts, never from inside an unload. Safe to call from any thread, any number of times.
namespace ModulePin
{
void keepLoaded();
} // namespace ModulePin
