// The built-in systems and their file types.
#pragma once

void loadBuiltinSystems();
