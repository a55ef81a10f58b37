// The page's runner: runs elemfit for the page, in its worker or, where no
// worker can start, in the page itself. The one place that knows the
// module's interface: elemfit.js (the factory elemfitModule) and its runner
// elemfit-run.js (elemfitRunModule), both from tools/web.
//
//   elemfitRunForPage({args, files}) -> Promise of the module runner's
//     result {status, stdout, stderr, files, picture, error}
//     (web/elemfit-run.js); status is -1 and error says why when the
//     module could not run. Every runner of the page (web/run.js) gives
//     this one shape.
//
// Every call runs in a fresh instance, so nothing of an earlier run
// survives; the module is compiled once, on the first call. The keyboard's
// two waits are answered with empty lines, and the input ends after them,
// as with `printf '\n\n' | elemfit`.
'use strict';

let elemfitCompiled = null;

async function elemfitRunForPage(request) {
  const {args = [], files = {}} = request || {};
  try {
    if (!elemfitCompiled) elemfitCompiled = elemfitRunModule.compile(elemfitModule);
    const wasmModule = await elemfitCompiled;
    return await elemfitRunModule(elemfitModule, {args, files, stdin: '\n\n', wasmModule});
  } catch (e) {
    elemfitCompiled = null;
    return {status: -1, stdout: new Uint8Array(0), stderr: new Uint8Array(0), files: {}, picture: null,
            error: 'the program could not be started: ' + String((e && e.message) || e)};
  }
}

if (typeof module !== 'undefined' && module.exports) module.exports = {elemfitRunForPage};
