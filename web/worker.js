// The page's worker: runs one elemfit run per message, each in a fresh
// instance (web/engine.js), and posts the result back. The module comes
// from the page in a message of its own: packed ({packed}: gzip in
// base64), which this worker unpacks and compiles and hands back
// compiled ({prepared}, or {prepareError}), or compiled already
// ({wasmModule}; {wasmError} when the page could not compile it). Runs
// asked for before it wait for it. The page builds this worker from one
// text: the module's script elemfit.js (without its WebAssembly), its
// runner, engine.js and this file.
'use strict';

let elemfitGiveModule;
let elemfitRefuseModule;
elemfitRunForPage.useCompiled(new Promise((resolve, reject) => {
  elemfitGiveModule = resolve;
  elemfitRefuseModule = reject;
}));

function elemfitFromBase64(base64) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(base64);
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

async function elemfitCompilePacked(base64) {
  const stream = new Blob([elemfitFromBase64(base64)]).stream().pipeThrough(new DecompressionStream('gzip'));
  return WebAssembly.compile(await new Response(stream).arrayBuffer());
}

self.onmessage = (event) => {
  const request = event.data || {};
  if (typeof request.packed === 'string') {
    elemfitCompilePacked(request.packed).then((wasmModule) => {
      elemfitGiveModule(wasmModule);
      self.postMessage({prepared: wasmModule});
    }, (e) => {
      const error = 'the program could not be compiled: ' + String((e && e.message) || e);
      elemfitRefuseModule(new Error(error));
      self.postMessage({prepareError: error});
    });
    return;
  }
  if (request.wasmModule) { elemfitGiveModule(request.wasmModule); return; }
  if (request.wasmError) { elemfitRefuseModule(new Error(request.wasmError)); return; }
  const reply = (result) => {
    const transfer = [result.stdout.buffer, result.stderr.buffer];
    for (const bytes of Object.values(result.files || {})) transfer.push(bytes.buffer);
    if (result.picture && result.picture.pixels) transfer.push(result.picture.pixels.buffer, result.picture.palette.buffer);
    self.postMessage({id: request.id, result}, [...new Set(transfer)]);
  };
  const failed = (e) => {
    reply({status: -1, stdout: new Uint8Array(0), stderr: new Uint8Array(0), files: {}, picture: null,
           error: String((e && e.message) || e)});
  };
  try {
    elemfitRunForPage({args: request.args, files: request.files, picture: request.picture}).then(reply, failed);
  } catch (e) {
    failed(e);
  }
};
