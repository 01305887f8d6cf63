// Ctrl-C, SIGTERM and a closed terminal ask the running command to stop;
// they never kill it, so that it can end what it was making properly and
// remove its temporary files. Each command asks CancelRequested() at least
// once a record or a frame, and a blocking read or write is interrupted.
#pragma once

#include <string>

#include "commands/tool_error.h"

namespace kest::tool {

// For the whole run, from the start of main: SIGINT, SIGTERM and SIGHUP set
// the cancel flag (without restarting the call they interrupt); a closed
// pipe and the file-size limit become write errors instead of deaths.
void HandleSignals();

bool CancelRequested();
void RequestCancel();
void ClearCancel();

inline ToolError CancelledError(const std::string& message) { return ToolError(message, kExitCancelled); }

// Throws CancelledError(message) when a cancel was asked for.
void StopWhenCancelled(const std::string& message);

// Test hooks. StopForSignal stops the process (SIGSTOP) and, once continued,
// waits a while for the signal the test sent meanwhile, which any thread may
// have taken. StopAt(point) does the same where the environment variable
// KEST_TEST_STOP names `point` ("commit"), and only stops when it names
// "point:go", for a test that changes the world while the process waits.
void StopForSignal();
void StopAt(const char* point);

}  // namespace kest::tool
