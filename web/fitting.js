// Which fit's result the page may show: fits run one at a time, a request
// made during a run is fitted when it ends, and a result is handed on only
// when the bytes it was fitted on are the table's bytes when it ends. No
// page here (tests/web/unit).
const elemfitFitting = (() => {
  'use strict';

  // runFit(bytes) -> Promise of a run's result; current() -> the bytes
  // Fit would use now (or what else a fit is of: same(a, b) then says
  // whether two are the same fit's). request() resolves to {bytes, result}
  // for the table as it is when its run ends, or to null when that run's
  // table is no longer the current one (a later request then gets the
  // result). idle() resolves when no fit runs or waits.
  function create(runFit, current, same = elemfitStore.sameBytes) {
    let waiting = [];
    let idlers = [];
    let busy = false;

    async function loop() {
      busy = true;
      while (waiting.length) {
        const these = waiting;
        waiting = [];
        const bytes = current();
        let result;
        try {
          result = await runFit(bytes);
        } catch (e) {
          result = {status: -1, stdout: new Uint8Array(0), stderr: new Uint8Array(0), files: {}, picture: null,
                    error: String((e && e.message) || e)};
        }
        const shown = !waiting.length && same(bytes, current()) ? {bytes, result} : null;
        for (const resolve of these) resolve(shown);
      }
      busy = false;
      const done = idlers;
      idlers = [];
      for (const resolve of done) resolve();
    }

    function request() {
      const p = new Promise((resolve) => waiting.push(resolve));
      if (!busy) loop();
      return p;
    }

    function idle() { return busy ? new Promise((resolve) => idlers.push(resolve)) : Promise.resolve(); }

    return {request, idle, busy: () => busy};
  }

  return {create};
})();
