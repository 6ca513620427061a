// The sound subsystem reaching sideways into downloads, which no list allows: the layer check
// must refuse this.
#include "download/downloads.h"
// A shared interface beside it is allowed.
#include "notify/notices.h"
