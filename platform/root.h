// Every fixed console path goes through here, so that the host build and the tests can run the
// whole program inside a folder that stands in for the console's file system.
#pragma once
#include <string>

// Puts $LAUNCHER_ROOT in front of an absolute console path; unset or empty on the console.
std::string rootedPath(const std::string& consolePath);
// The current root prefix ("" on the console), read from the environment at every call.
std::string fileSystemRoot();

