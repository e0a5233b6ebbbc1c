// The one way the launcher runs a shell command, and the quoting that keeps a file name from
// changing what a command does.
#pragma once
#include <string>

// Logs the command and runs it with system(); returns system()'s status.
int runShellCommand(const std::string& command);
// For a path placed inside double quotes of a command: escapes \ " $ and the backquote.
std::string shellEscapeInDoubleQuotes(const std::string& text);
// For a path standing bare in a command: left as it is when it holds only harmless characters,
// otherwise single-quoted.
std::string shellQuoteBare(const std::string& text);
