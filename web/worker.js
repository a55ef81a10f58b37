// The page's worker: runs one elemfit run per message, each in a fresh
// instance (web/engine.js), and posts the result back. The module comes
// compiled from the page in a message of its own ({wasmModule}, or
// {wasmError} when the page could not compile it); runs asked for before
// it wait for it. The page builds this worker from one text: the module's
// script elemfit.js (without its WebAssembly), its runner, engine.js and
// this file.
'use strict';

let elemfitGiveModule;
let elemfitRefuseModule;
elemfitRunForPage.useCompiled(new Promise((resolve, reject) => {
  elemfitGiveModule = resolve;
  elemfitRefuseModule = reject;
}));

self.onmessage = (event) => {
  const request = event.data || {};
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
