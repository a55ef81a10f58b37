// The page's worker: runs one elemfit run per message, each in a fresh
// instance (web/engine.js), and posts the result back. The page builds
// this worker from one text: engine.js, the module elemfit.js and this file.
'use strict';

self.onmessage = function (event) {
  var request = event.data || {};
  var reply = function (result) {
    var transfer = [];
    Object.keys(result.files || {}).forEach(function (name) {
      transfer.push(result.files[name].buffer);
    });
    if (result.png) transfer.push(result.png.pixels.buffer, result.png.palette.buffer);
    self.postMessage({id: request.id, result: result}, transfer);
  };
  var failed = function (e) {
    reply({status: null, stdout: '', stderr: '', files: {}, png: null,
           error: String(e && e.message || e)});
  };
  try {
    runElemfit({args: request.args, files: request.files}).then(reply, failed);
  } catch (e) {
    failed(e);
  }
};
self.postMessage({ready: true});
// Compile the module now, while the page is read, not when Fit is pressed.
runElemfit({args: ['--version']});
