#include "store/settings.h"

LineList SettingsList;
