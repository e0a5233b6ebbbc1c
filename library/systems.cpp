#include "library/systems.h"

void loadBuiltinSystems() {}
