#include "action/ui/pause_menu.h"
