#include "screens/settings_page.h"

// The saved volume, layout, brightness and music are applied once the settings page exists.
void applySavedSettings(KeyShm*) {}
