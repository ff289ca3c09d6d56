#include "action/ui/unlock_screen.h"
