// Runs elemfit, built to WebAssembly (elemfit.js from tools/web), once in a
// fresh instance of the module: its own memory, its own in-memory file
// system, no state left from an earlier run.
//
//   const result = await elemfitRunModule(elemfitModule, {
//     args: [],                        // or ['--cut', '145', '6'], ...
//     files: {'ELEMENT.DAT': bytes},   // name -> Uint8Array (or string)
//     stdin: undefined,                // bytes for the keyboard; default:
//                                      //   every wait answered by Enter
//     wasmModule: compiled,            // optional: from elemfitRunModule.compile
//     picture: true,                   // false: FIT.PNG's raster is not
//                                      //   copied out (picture then has
//                                      //   pixels and palette null)
//   });
//
//   result.status   the exit status, as the native program's (their
//                   names and meanings: the page's contract, web/README.md)
//   result.stdout   Uint8Array, the console's bytes
//   result.stderr   Uint8Array, the notes
//   result.files    name -> Uint8Array, every file in the working directory
//                   after the run (the inputs too); FIT.PNG is not among them
//   result.picture  null, or what the run would have written as FIT.PNG:
//                   {name, width, height, depth, pixels, palette}; pixels
//                   are width * height colour indices row by row from the
//                   top, palette 3 bytes (red, green, blue) per colour. The
//                   page encodes the PNG from them (a canvas).
//   result.error    null, or the text of a fault that ended the module
//                   (status is then -1)
//
// A cut after a fit: run with args ['--cut', MHZ, MM] and files
// {'PARNEW.DAT': fit.files['PARNEW.DAT'], 'FIT.JSON': fit.files['FIT.JSON']}.
//
// elemfitModule is the factory that elemfit.js defines (a global in a page
// or worker, module.exports under node). Works in a page, a worker and node.
(function (root) {
  'use strict';

  const WORK_DIR = '/work';

  function toBytes(data) {
    if (typeof data === 'string') return new TextEncoder().encode(data);
    return data instanceof Uint8Array ? data : new Uint8Array(data);
  }

  function collector() {
    let buf = new Uint8Array(1024);
    let n = 0;
    return {
      put(byte) {
        if (byte === null || byte === undefined) return;
        if (n === buf.length) {
          const grown = new Uint8Array(buf.length * 2);
          grown.set(buf);
          buf = grown;
        }
        buf[n++] = byte & 255;
      },
      bytes() { return buf.slice(0, n); },
    };
  }

  async function elemfitRunModule(factory, options) {
    const opts = options || {};
    const args = (opts.args || []).map(String);
    const stdout = collector();
    const stderr = collector();
    let picture = null;
    // The keyboard: the given bytes and then end of input, or an endless
    // supply of empty lines (each wait answered by Enter).
    const input = opts.stdin === undefined ? null : toBytes(opts.stdin);
    let at = 0;
    const stdin = () => {
      if (input === null) return 10;
      return at < input.length ? input[at++] : null;
    };

    const result = {
      status: -1, stdout: null, stderr: null, files: {}, picture: null,
      error: null,
    };
    let mod;
    try {
      const compiled = opts.wasmModule;
      mod = await factory({
        // A module compiled once (elemfitRunModule.compile) is instantiated anew;
        // otherwise elemfit.js compiles its own copy.
        instantiateWasm: compiled ? (imports, receive) => {
          WebAssembly.instantiate(compiled, imports)
            .then((instance) => receive(instance, compiled));
          return {};
        } : undefined,
        noInitialRun: true,
        stdin: stdin,
        stdout: (c) => stdout.put(c),
        stderr: (c) => stderr.put(c),
        print: () => {},
        printErr: () => {},
        onPicture: (p) => { picture = p; },
        pictureWanted: opts.picture !== false,
        // Never end the host (node's process): an exit is thrown back here.
        quit: (status, toThrow) => { throw toThrow; },
        preRun: [],
      });
      mod.FS.mkdir(WORK_DIR);
      mod.FS.chdir(WORK_DIR);
      for (const [name, data] of Object.entries(opts.files || {})) {
        mod.FS.writeFile(WORK_DIR + '/' + name, toBytes(data));
      }
      try {
        result.status = mod.callMain(args);
      } catch (e) {
        if (e && e.name === 'ExitStatus') result.status = e.status;
        else throw e;
      }
      for (const name of mod.FS.readdir(WORK_DIR)) {
        if (name === '.' || name === '..') continue;
        const path = WORK_DIR + '/' + name;
        if (!mod.FS.isFile(mod.FS.stat(path).mode)) continue;
        result.files[name] = mod.FS.readFile(path);
      }
    } catch (e) {
      result.status = -1;
      result.error = String(e && e.stack ? e.stack : e) + (e && e.errno !== undefined ? ' errno ' + e.errno : '');
    }
    result.stdout = stdout.bytes();
    result.stderr = stderr.bytes();
    result.picture = picture;
    return result;
  }

  // Compiles elemfit.js's module once, for options.wasmModule: runs after
  // that skip the compilation, and each still gets a fresh instance.
  elemfitRunModule.compile = async function (factory) {
    const instantiate = WebAssembly.instantiate;
    let compiled = null;
    WebAssembly.instantiate = async function (...args) {
      const r = await instantiate.apply(WebAssembly, args);
      if (r && r.module) compiled = r.module;
      return r;
    };
    try {
      await factory({noInitialRun: true, print: () => {}, printErr: () => {},
                     quit: (status, toThrow) => { throw toThrow; }});
    } finally {
      WebAssembly.instantiate = instantiate;
    }
    if (!compiled) throw new Error('elemfit.js did not compile its module');
    return compiled;
  };

  if (typeof module === 'object' && module.exports) module.exports = elemfitRunModule;
  else root.elemfitRunModule = elemfitRunModule;
})(typeof self !== 'undefined' ? self : this);
