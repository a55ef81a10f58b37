// The run: elemfit in the page's worker, or in the page itself where no
// worker can start (the engine's text without its message loop). Either
// way a run resolves with the one result shape of web/engine.js,
// {status, stdout, stderr, files, picture, error}; a run that could not
// start, or that the timeout stopped, has status -1 and its error.
//
// The page carries the program packed (tools/web-page): the engine's
// script and the module's WebAssembly, each gzip in base64. prepare()
// unpacks both once (DecompressionStream) and compiles the module once;
// the worker starts from the engine's text as soon as that is unpacked and
// gets the compiled module in a message when it is ready (runs posted
// before then wait in the worker), so no second copy of either is made.
const elemfitRun = (() => {
  'use strict';

  let timeoutMs = 20000;
  let worker = null;
  let workerFailed = false;
  let pending = null;
  let runId = 0;
  let inPage = null;
  let prepared = null;
  let ready = false;

  function failedRun(error) {
    return {status: -1, stdout: new Uint8Array(0), stderr: new Uint8Array(0), files: {}, picture: null, error};
  }

  function fromBase64(base64) {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(base64);
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  function unpack(base64) {
    const bytes = fromBase64(base64);
    return new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
  }

  // Resolves to {engine, wasmModule}: the engine's script text and a
  // promise of the compiled module, which the worker may wait for while
  // it starts; rejects when the page cannot unpack the engine.
  function prepare() {
    if (!prepared) {
      const packed = window.ELEMFIT_PROGRAM;
      const wasmModule = unpack(packed.wasm).then((b) => WebAssembly.compile(b));
      wasmModule.catch(() => {});
      prepared = unpack(packed.engine).then((b) => ({engine: new TextDecoder().decode(b), wasmModule}));
    }
    return prepared;
  }

  // Resolves to whether the program can run: unpacked and compiled.
  function whenReady() {
    return prepare().then((p) => p.wasmModule).then(() => { ready = true; return true; }, () => false);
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

  function startWorker(program) {
    if (worker || workerFailed) return;
    try {
      const text = [program.engine, '\n', window.ELEMFIT_PROGRAM.loop];
      const url = URL.createObjectURL(new Blob(text, {type: 'text/javascript'}));
      worker = new Worker(url);
      worker.onmessage = (e) => {
        const d = e.data || {};
        if (pending && d.id === pending.id) settle(d.result);
      };
      worker.onerror = (e) => {
        if (e && e.preventDefault) e.preventDefault();
        const msg = 'the program\'s worker failed: ' + ((e && e.message) || 'no reason given');
        stopWorker();
        if (pending) settle(failedRun(msg));
      };
      const started = worker;
      program.wasmModule.then((wasmModule) => started.postMessage({wasmModule}),
        (e) => started.postMessage({wasmError: 'the program could not be compiled: ' + String((e && e.message) || e)}));
    } catch {
      workerFailed = true;
      worker = null;
    }
  }

  function runInPage(program, args, files, picture) {
    try {
      if (!inPage) {
        const script = document.createElement('script');
        script.textContent = program.engine;
        document.head.appendChild(script);
        if (typeof window.elemfitRunForPage !== 'function') throw new Error('the program did not load');
        window.elemfitRunForPage.useCompiled(program.wasmModule);  // a promise
        inPage = window.elemfitRunForPage;
      }
      return inPage({args, files, picture}).catch((e) => failedRun(String((e && e.message) || e)));
    } catch (e) {
      return Promise.resolve(failedRun('the program could not be started: ' + ((e && e.message) || e)));
    }
  }

  function runNow(program, args, files, picture) {
    startWorker(program);
    if (!worker) return runInPage(program, args, files, picture);
    return new Promise((resolve) => {
      const id = ++runId;
      pending = {id, resolve};
      pending.timer = setTimeout(() => {
        if (!pending || pending.id !== id) return;
        pending = null;
        stopWorker();
        resolve(failedRun(`the run took longer than ${timeoutMs / 1000} s and was stopped`));
        startWorker(program);
      }, timeoutMs);
      worker.postMessage({id, args, files, picture});
    });
  }

  // Runs elemfit with args and files (name -> bytes, copied), after the
  // runs asked for before it: one run at a time, each timed from its start.
  // options.picture false: FIT.PNG's raster stays in the module (the
  // result's picture has no pixels; web/engine.js).
  let queue = Promise.resolve();
  function run(args, files, options) {
    const picture = !options || options.picture !== false;
    const p = queue.then(() => prepare().then((program) => runNow(program, args, files, picture),
      (e) => failedRun('the program could not be started: ' + String((e && e.message) || e))));
    queue = p.then(() => undefined, () => undefined);
    return p;
  }

  // Unpacks and compiles the program and starts its worker now, not at the
  // first run. Resolves to whether the program can run.
  function start() {
    prepare().then(startWorker, () => {});
    return whenReady();
  }

  function setTimeoutMs(ms) { timeoutMs = ms; }

  // The unpacking starts as this script runs, before the rest of the
  // page's scripts are read.
  if (window.ELEMFIT_PROGRAM) start();

  return {run, start, isReady: () => ready, setTimeoutMs};
})();
