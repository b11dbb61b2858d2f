#include "driver/settings.h"

Settings gSettings;

void settingsReset() { gSettings = Settings{}; }
