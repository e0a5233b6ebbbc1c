// The settings page.
#pragma once

struct KeyShm;
void applySavedSettings(KeyShm* shm);
