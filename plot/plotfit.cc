#include "plot/plot.h"

#include "recio/console.h"

// The chart is not drawn yet; only its Enter wait takes place.
void plotfit() { con_wait(); }

void marker(const double&, const double&, const int32_t&) {}
