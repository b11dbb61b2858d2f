#include "support/settings.h"

Settings gSettings;

void settingsReset() { gSettings = Settings{}; }
