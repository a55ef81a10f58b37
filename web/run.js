// The run: elemfit in the page's worker, or in the page itself where no
// worker can start (the worker's text without its message loop). Either
// way a run resolves with the one result shape of web/engine.js,
// {status, stdout, stderr, files, picture, error}; a run that could not
// start, or that the timeout stopped, has status -1 and its error.
const elemfitRun = (() => {
  'use strict';

  let timeoutMs = 20000;
  let worker = null;
  let workerFailed = false;
  let pending = null;
  let runId = 0;
  let inPage = null;

  function failedRun(error) {
    return {status: -1, stdout: new Uint8Array(0), stderr: new Uint8Array(0), files: {}, picture: null, error};
  }

  function stopWorker() {
    if (worker) { worker.terminate(); worker = null; }
  }

  function settle(result) {
    const p = pending;
    pending = null;
    clearTimeout(p.timer);
    p.resolve(result);
  }

  function startWorker() {
    if (worker || workerFailed) return;
    try {
      const url = URL.createObjectURL(new Blob([window.ELEMFIT_WORKER_SOURCE], {type: 'text/javascript'}));
      worker = new Worker(url);
      worker.onmessage = (e) => {
        const d = e.data || {};
        if (!d.ready && pending && d.id === pending.id) settle(d.result);
      };
      worker.onerror = (e) => {
        if (e && e.preventDefault) e.preventDefault();
        const msg = 'the program\'s worker failed: ' + ((e && e.message) || 'no reason given');
        stopWorker();
        if (pending) settle(failedRun(msg));
      };
    } catch {
      workerFailed = true;
      worker = null;
    }
  }

  function runInPage(args, files) {
    try {
      if (!inPage) {
        const script = document.createElement('script');
        script.textContent = window.ELEMFIT_WORKER_SOURCE.slice(0, window.ELEMFIT_ENGINE_LENGTH);
        document.head.appendChild(script);
        if (typeof window.elemfitRunForPage !== 'function') throw new Error('the program did not load');
        inPage = window.elemfitRunForPage;
      }
      return inPage({args, files}).catch((e) => failedRun(String((e && e.message) || e)));
    } catch (e) {
      return Promise.resolve(failedRun('the program could not be started: ' + ((e && e.message) || e)));
    }
  }

  function runNow(args, files) {
    startWorker();
    if (!worker) return runInPage(args, files);
    return new Promise((resolve) => {
      const id = ++runId;
      pending = {id, resolve};
      pending.timer = setTimeout(() => {
        if (!pending || pending.id !== id) return;
        pending = null;
        stopWorker();
        resolve(failedRun(`the run took longer than ${timeoutMs / 1000} s and was stopped`));
        startWorker();
      }, timeoutMs);
      worker.postMessage({id, args, files});
    });
  }

  // Runs elemfit with args and files (name -> bytes, copied), after the
  // runs asked for before it: one run at a time, each timed from its start.
  let queue = Promise.resolve();
  function run(args, files) {
    const p = queue.then(() => runNow(args, files));
    queue = p.then(() => undefined, () => undefined);
    return p;
  }

  function setTimeoutMs(ms) { timeoutMs = ms; }

  return {run, startWorker, setTimeoutMs};
})();
