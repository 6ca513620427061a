// The wiring may include anything below it.
#include "ui/window.h"
