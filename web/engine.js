// The page's runner: runs elemfit for the page, in its worker or, where no
// worker can start, in the page itself. The one place that knows the
// module's interface: elemfit.js (the factory elemfitModule) and its runner
// elemfit-run.js (elemfitRunModule), both from tools/web.
//
//   elemfitRunForPage({args, files, picture}) -> Promise of the module
//     runner's result {status, stdout, stderr, files, picture, error}
//     (web/elemfit-run.js); status is -1 and error says why when the
//     module could not run. Every runner of the page (web/run.js) gives
//     this one shape. picture false leaves FIT.PNG's raster in the
//     module: the result's picture then has no pixels and no palette.
//   elemfitRunForPage.useCompiled(wasmModule): the module compiled
//     elsewhere, or a promise of it (compiled once, in the page's worker
//     or the page: web/worker.js, web/run.js); without it the first call compiles elemfit.js's own
//     copy.
//
// Every call runs in a fresh instance, so nothing of an earlier run
// survives. The keyboard's two waits are answered with empty lines, and
// the input ends after them, as with `printf '\n\n' | elemfit`.
'use strict';

let elemfitCompiled = null;
let elemfitCompiledGiven = false;

async function elemfitRunForPage(request) {
  const {args = [], files = {}, picture = true} = request || {};
  try {
    if (!elemfitCompiled) elemfitCompiled = elemfitRunModule.compile(elemfitModule);
    const wasmModule = await elemfitCompiled;
    return await elemfitRunModule(elemfitModule, {args, files, stdin: '\n\n', wasmModule, picture});
  } catch (e) {
    if (!elemfitCompiledGiven) elemfitCompiled = null;
    return {status: -1, stdout: new Uint8Array(0), stderr: new Uint8Array(0), files: {}, picture: null,
            error: 'the program could not be started: ' + String((e && e.message) || e)};
  }
}

elemfitRunForPage.useCompiled = (wasmModule) => {
  elemfitCompiled = Promise.resolve(wasmModule);
  elemfitCompiledGiven = true;
};

if (typeof module !== 'undefined' && module.exports) module.exports = {elemfitRunForPage};
