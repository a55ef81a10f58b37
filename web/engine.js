// The one place in the page that knows the interface of the WebAssembly
// build: elemfit.js (the factory elemfitModule, the module inside it) and
// its runner elemfit-run.js (elemfitRun), both from tools/web. The page and
// its worker use only this:
//
//   runElemfit({args, files}) -> Promise of
//     {status, stdout, stderr, files, png, error}
//   status  the exit status, or null when the module itself failed (error
//           then says why)
//   stdout, stderr  what the run wrote, as text (CR LF kept)
//   files   {NAME: Uint8Array}: every file left in the working directory
//   png     {width, height, pixels, palette} or null: what the run would
//           have written as FIT.PNG, one colour index per pixel row by row
//           from the top, and red, green, blue per colour
//
// Every call runs in a fresh instance, so nothing of an earlier run
// survives; the module is compiled once, on the first call. The keyboard's
// two waits are answered with empty lines, and the input ends after them,
// as with `printf '\n\n' | elemfit`.
'use strict';

var elemfitCompiled = null;

function elemfitText(bytes) {
  return new TextDecoder('utf-8').decode(bytes || new Uint8Array(0));
}

async function runElemfit(request) {
  var args = (request && request.args) || [];
  var files = (request && request.files) || {};
  try {
    if (!elemfitCompiled) elemfitCompiled = elemfitRun.compile(elemfitModule);
    var compiled = await elemfitCompiled;
    var r = await elemfitRun(elemfitModule, {args: args, files: files, stdin: '\n\n', wasmModule: compiled});
    var failed = r.error !== null && r.error !== undefined;
    var picture = r.picture && r.picture.name === 'FIT.PNG' ? r.picture : null;
    return {
      status: failed || typeof r.status !== 'number' || r.status < 0 ? null : r.status,
      stdout: elemfitText(r.stdout), stderr: elemfitText(r.stderr), files: r.files || {},
      png: picture ? {width: picture.width, height: picture.height, pixels: picture.pixels, palette: picture.palette} : null,
      error: failed ? String(r.error).split('\n')[0] : null
    };
  } catch (e) {
    elemfitCompiled = null;
    return {status: null, stdout: '', stderr: '', files: {}, png: null,
            error: 'the program could not be started: ' + String(e && e.message || e)};
  }
}

if (typeof module !== 'undefined' && module.exports) module.exports = {runElemfit: runElemfit};
