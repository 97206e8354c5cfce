#pragma once

// How close this process is to its limit of open file descriptors.
namespace Descriptors {

// Descriptors open now; -1 when that cannot be told.
int openCount();
// The most that may be open (the soft limit); -1 when unlimited or unknown.
int limit();

} // namespace Descriptors
