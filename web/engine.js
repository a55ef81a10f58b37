// The one place that knows the interface of the WebAssembly module
// (elemfit.js, built by tools/web): a factory elemfitModule(options) that
// makes a fresh instance with its own memory and in-memory file system,
// FS and callMain on the instance, the keyboard read through options.stdin,
// and FIT.PNG handed out as pixels and palette through options.onPicture.
//
//   runElemfit({args, files}) -> Promise of
//     {status, stdout, stderr, files, png, error}
//   status  the exit status (null when the module itself failed: error says why)
//   stdout, stderr  the bytes the run wrote, as text (CR LF kept)
//   files   {NAME: Uint8Array} for every file left in the working directory
//   png     {width, height, pixels, palette} or null: pixels one colour index
//           per pixel, row by row from the top; palette red, green, blue
//
// Every call starts a new instance, so nothing of an earlier run survives.
// Runs in a worker, in the page and under node alike.
'use strict';

var ELEMFIT_DIR = '/home/web_user';

function elemfitText(bytes) {
  return new TextDecoder('utf-8').decode(new Uint8Array(bytes));
}

async function runElemfit(request) {
  var args = (request && request.args) || [];
  var files = (request && request.files) || {};
  var out = [], err = [];
  var png = null;
  // The keyboard waits are answered with empty lines; after two the input
  // ends, as it would with a closed keyboard.
  var keyboard = [10, 10], at = 0;
  var exitStatus = null;
  var module;
  try {
    module = await elemfitModule({
      noInitialRun: true,
      stdin: function () { return at < keyboard.length ? keyboard[at++] : null; },
      stdout: function (c) { if (c !== null) out.push(c & 255); },
      stderr: function (c) { if (c !== null) err.push(c & 255); },
      print: function () {},
      printErr: function () {},
      onPicture: function (p) {
        if (p && p.name === 'FIT.PNG') {
          png = {width: p.width, height: p.height, pixels: p.pixels, palette: p.palette};
        }
      },
      onExit: function (code) { exitStatus = code; },
      // End of the run: unwind back to callMain, never end the host process.
      quit: function (code, toThrow) { exitStatus = code; throw toThrow; }
    });
  } catch (e) {
    return {status: null, stdout: '', stderr: '', files: {}, png: null,
            error: 'the program could not be started: ' + String(e && e.message || e)};
  }
  var failure = null;
  try {
    module.FS.chdir(ELEMFIT_DIR);
    Object.keys(files).forEach(function (name) {
      module.FS.writeFile(ELEMFIT_DIR + '/' + name, files[name]);
    });
    var ret = module.callMain(args.map(String));
    if (typeof ret === 'number' && exitStatus === null) exitStatus = ret;
  } catch (e) {
    if (e && (e.name === 'ExitStatus' || typeof e.status === 'number')) {
      exitStatus = e.status;
    } else if (exitStatus === null) {
      failure = String(e && e.message || e);
    }
  }
  var left = {};
  try {
    module.FS.readdir(ELEMFIT_DIR).forEach(function (name) {
      if (name === '.' || name === '..') return;
      var path = ELEMFIT_DIR + '/' + name;
      if (!module.FS.isFile(module.FS.stat(path).mode)) return;
      // A file replaced in one step may carry no permission bits here.
      module.FS.chmod(path, 420);
      left[name] = module.FS.readFile(path);
    });
  } catch (e) { /* a module that aborted may have no file system left */ }
  var result = {status: failure === null ? exitStatus : null,
                stdout: elemfitText(out), stderr: elemfitText(err),
                files: left, png: png, error: failure};
  if (failure === null && exitStatus === null) result.error = 'the program ended without an exit status';
  return result;
}

if (typeof module !== 'undefined' && module.exports) module.exports = {runElemfit: runElemfit};
