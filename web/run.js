// The run: elemfit in the page's worker, or in the page itself where no
// worker can start (the engine's text without its message loop). Either
// way a run resolves with the one result shape of web/engine.js,
// {status, stdout, stderr, files, picture, error}; a run that could not
// start, or that the timeout stopped, has status -1 and its error.
//
// The page carries the program in three inert elements (tools/web-page):
// the engine's script and the worker's message loop as plain text, and the
// module's WebAssembly as gzip in base64. This script runs before the
// page's others and starts the worker at once from the two texts, handing
// it the packed module: the worker unpacks and compiles it off the page's
// thread while the page builds its form, and hands the compiled module
// back (kept for a worker started again, and for the page's own runs).
// Runs posted before then wait in the worker. Where no worker can start,
// or the first one fails before its module is ready, the page unpacks and
// compiles the module itself (DecompressionStream).
const elemfitRun = (() => {
  'use strict';

  let timeoutMs = 20000;
  let worker = null;
  let workerFailed = false;
  let pending = null;
  let runId = 0;
  let inPage = null;
  let compiled = null;       // promise of the compiled module
  let compiledModule = null;  // the module, once compiled
  let fromWorker = null;      // compiled's resolve and reject while a worker prepares it
  let ready = false;

  function failedRun(error) {
    return {status: -1, stdout: new Uint8Array(0), stderr: new Uint8Array(0), files: {}, picture: null, error};
  }

  // The text of one of the page's inert elements, or null.
  function programText(id) {
    const e = document.getElementById(id);
    return e ? e.textContent : null;
  }

  function fromBase64(base64) {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(base64);
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  async function compileInPage() {
    const packed = programText('elemfit-wasm');
    if (packed === null) throw new Error('the page holds no program');
    const stream = new Blob([fromBase64(packed)]).stream().pipeThrough(new DecompressionStream('gzip'));
    return WebAssembly.compile(await new Response(stream).arrayBuffer());
  }

  // Resolves to the compiled module; rejects when it cannot be had.
  function prepare() {
    if (!compiled) {
      startWorker();
      if (worker) {
        compiled = new Promise((resolve, reject) => { fromWorker = {resolve, reject}; });
        feed(worker);
      } else {
        compiled = compileInPage();
      }
      compiled.then((m) => { compiledModule = m; }, () => {});
    }
    return compiled;
  }

  // Resolves to whether the program can run: unpacked and compiled.
  function whenReady() {
    return prepare().then(() => { ready = true; return true; }, () => false);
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
    const engine = programText('elemfit-engine');
    const loop = programText('elemfit-loop');
    if (engine === null || loop === null) { workerFailed = true; return; }
    try {
      const url = URL.createObjectURL(new Blob([engine, '\n', loop], {type: 'text/javascript'}));
      worker = new Worker(url);
      worker.onmessage = (e) => {
        const d = e.data || {};
        if (d.prepared && fromWorker) { fromWorker.resolve(d.prepared); fromWorker = null; }
        else if (d.prepareError && fromWorker) { fromWorker.reject(new Error(d.prepareError)); fromWorker = null; }
        else if (pending && d.id === pending.id) settle(d.result);
      };
      worker.onerror = (e) => {
        if (e && e.preventDefault) e.preventDefault();
        const msg = 'the program\'s worker failed: ' + ((e && e.message) || 'no reason given');
        stopWorker();
        // Failed before its module was ready: the page compiles it itself.
        if (fromWorker) {
          const f = fromWorker;
          fromWorker = null;
          compileInPage().then(f.resolve, f.reject);
        }
        if (pending) settle(failedRun(msg));
      };
      if (compiled) feed(worker);
    } catch {
      workerFailed = true;
      worker = null;
    }
  }

  // Hands a worker its module: packed, for it to prepare, while no module
  // is had yet; else compiled, when it is.
  function feed(target) {
    if (compiledModule) {
      target.postMessage({wasmModule: compiledModule});
    } else if (fromWorker) {
      const packed = programText('elemfit-wasm');
      if (packed !== null) target.postMessage({packed});
      else { fromWorker.reject(new Error('the page holds no program')); fromWorker = null; }
    } else {
      compiled.then((wasmModule) => target.postMessage({wasmModule}),
        (e) => target.postMessage({wasmError: 'the program could not be compiled: ' + String((e && e.message) || e)}));
    }
  }

  function runInPage(args, files, picture) {
    try {
      if (!inPage) {
        const engine = programText('elemfit-engine');
        if (engine === null) throw new Error('the page holds no program');
        const script = document.createElement('script');
        script.textContent = engine;
        document.head.appendChild(script);
        if (typeof window.elemfitRunForPage !== 'function') throw new Error('the program did not load');
        window.elemfitRunForPage.useCompiled(compiled);  // a promise
        inPage = window.elemfitRunForPage;
      }
      return inPage({args, files, picture}).catch((e) => failedRun(String((e && e.message) || e)));
    } catch (e) {
      return Promise.resolve(failedRun('the program could not be started: ' + ((e && e.message) || e)));
    }
  }

  function runNow(args, files, picture) {
    prepare();
    startWorker();
    if (!worker) return runInPage(args, files, picture);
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
      worker.postMessage({id, args, files, picture});
    });
  }

  // Runs elemfit with args and files (name -> bytes, copied), after the
  // runs asked for before it: one run at a time, each timed from its start.
  // options.picture false: FIT.PNG's raster stays in the module (the
  // result's picture has no pixels; web/engine.js). With no run before it,
  // the run is posted at once, not after the caller's task.
  let queue = Promise.resolve();
  let unsettled = 0;
  function run(args, files, options) {
    const picture = !options || options.picture !== false;
    const now = () => runNow(args, files, picture);
    let p;
    if (unsettled) {
      p = queue.then(now);
    } else {
      try { p = now(); } catch (e) { p = Promise.reject(e); }
    }
    unsettled++;
    const settled = () => { unsettled--; };
    queue = p.then(settled, settled);
    return p;
  }

  // Starts the worker and the module's preparation now, not at the first
  // run. Resolves to whether the program can run.
  function start() {
    prepare();
    return whenReady();
  }

  function setTimeoutMs(ms) { timeoutMs = ms; }

  // The page's first script: the worker starts (and reads its script)
  // while the page reads the module and its other scripts; start() hands
  // it the module.
  if (document.getElementById('elemfit-engine')) startWorker();

  return {run, start, isReady: () => ready, setTimeoutMs};
})();
