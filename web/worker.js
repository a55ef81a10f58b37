// The page's worker: runs one elemfit run per message, each in a fresh
// instance (web/engine.js), and posts the result back. The page builds
// this worker from one text: the module elemfit.js, its runner, engine.js
// and this file.
'use strict';

self.onmessage = (event) => {
  const request = event.data || {};
  const reply = (result) => {
    const transfer = [result.stdout.buffer, result.stderr.buffer];
    for (const bytes of Object.values(result.files || {})) transfer.push(bytes.buffer);
    if (result.picture) transfer.push(result.picture.pixels.buffer, result.picture.palette.buffer);
    self.postMessage({id: request.id, result}, [...new Set(transfer)]);
  };
  const failed = (e) => {
    reply({status: -1, stdout: new Uint8Array(0), stderr: new Uint8Array(0), files: {}, picture: null,
           error: String((e && e.message) || e)});
  };
  try {
    elemfitRunForPage({args: request.args, files: request.files}).then(reply, failed);
  } catch (e) {
    failed(e);
  }
};
self.postMessage({ready: true});
// Compile the module now, while the page is read, not when Fit is pressed.
elemfitRunForPage({args: ['--version']});
