#pragma once

// The process-wide limit of simultaneously open files.

// Raises the limit to at least `wanted` open files where the system allows it (never beyond the hard limit) and
// never lowers it. Returns the limit in force afterwards, or -1 when it cannot be read.
long raiseOpenFileLimit (long wanted) noexcept;

// The limit in force, or -1 when it cannot be read.
long currentOpenFileLimit() noexcept;
