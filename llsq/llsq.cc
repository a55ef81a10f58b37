#include "llsq/llsq.h"

// Not written yet: leaves xsol as it is.
void llsq() {}
