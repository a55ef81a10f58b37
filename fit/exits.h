// The exit statuses of a run (recio/stop.h), each with a name and what it
// means, for those who read them from outside: the page words a status from
// this table through its generated contract (fit/webcontract.cc). A status
// added to the run is added here.
#pragma once

#include "recio/stop.h"

struct run_status {
  int status;
  const char* name;
  const char* meaning;
};
inline constexpr run_status run_statuses[] = {
    {exit_done, "done", "the fit is complete"},
    {exit_fatal, "fatal", "the run ended with a fatal diagnostic"},
    {exit_refused, "refused", "elemfit refused the table"},
    {exit_unconverged, "unconverged",
     "the fit did not reach the best p1: its files are written and must not "
     "be used"},
};
