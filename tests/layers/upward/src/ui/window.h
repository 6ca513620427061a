// The window reaching up into the wiring above it: the layer check must refuse this.
#include "app/tamboro_app.h"
