// The page: the table form, paste and drop, Fit and Cut in a worker, the
// results, the link that carries the table, the downloads and local storage.
// The program itself runs in the worker (ELEMFIT_WORKER_SOURCE, put in by
// the build); this file never sees the module's interface.
(function () {
'use strict';

var RUN_TIMEOUT_MS = 20000;
var MAX_FILE_BYTES = 1 << 20;   // a real ELEMENT.DAT is a few hundred bytes
var MAX_FORM_ROWS = 30;
var STORE_KEY = 'elemfit.table';
var OWN_KEY = 'elemfit.own-table';
var LINK_NAME = '\u0000link';  // the name of a table that came with the page's address
var RESULT_FILES = ['PARNEW.DAT', 'FIT.DAT', 'FIT.PNG', 'FIT.SVG', 'FIT.JSON', 'ELEMENT.DAT'];
var COLS = [
  {key: 'n', name: 'element number', width: 2},
  {key: 'd', name: 'diameter', unit: 'mm'},
  {key: 'l', name: 'length', unit: 'mm'},
  {key: 'f', name: 'frequency', unit: 'MHz'}
];

var $ = function (id) { return document.getElementById(id); };

// ---- state ----------------------------------------------------------------
// rows: [{n, d, l, f, line}] as typed (line: the row's line in a loaded file)
// file: the loaded file's bytes, used by Fit until a row is edited
var state = {rows: [], file: null, fileName: '', notes: {}, last: null, enterCol: null};

var query = new URLSearchParams(location.search);
if (/^\d+$/.test(query.get('timeout') || '')) RUN_TIMEOUT_MS = Number(query.get('timeout'));

// ---- bytes, base64url -----------------------------------------------------
function toBase64url(bytes) {
  var s = '';
  for (var i = 0; i < bytes.length; i += 0x8000) {
    s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}
function fromBase64url(text) {
  var s = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  var out = new Uint8Array(s.length);
  for (var i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}
function sameBytes(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}
function latin1(bytes) {
  var s = '';
  for (var i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return s;
}

// ---- the fixed columns (I2,3F10.3) ----------------------------------------
// Returns {text} for the column, or {error} in words. Nothing is rounded:
// a value with more decimals than the column keeps is refused.
function fieldText(col, raw) {
  var v = String(raw).trim();
  if (v === '') return {error: 'the ' + col.name + ' is missing'};
  if (col.key === 'n') {
    if (!/^[+-]?\d+$/.test(v)) return {error: 'the element number is a whole number, 1 to 99'};
    var k = Number(v);
    if (k === 0) return {error: 'element number 0 would end the table here; number the elements 1, 2, 3, …'};
    var t = String(k);
    if (t.length > 2) return {error: 'the element number has two columns: 1 to 99'};
    return {text: (' ' + t).slice(-2)};
  }
  if (v.indexOf(',') >= 0) return {error: 'the ' + col.name + ' has a comma: write the decimal mark as a point'};
  var m = /^([+-]?)(\d*)(?:\.(\d*))?$/.exec(v);
  if (!m || (m[2] === '' && (m[3] || '') === '')) {
    if (/^[+-]?(\d+\.?\d*|\.\d+)[eEdD][+-]?\d+$/.test(v)) {
      return {error: 'the ' + col.name + ' has an exponent: write the number out, such as 1480.5'};
    }
    return {error: 'the ' + col.name + ' is not a number: "' + v.slice(0, 20) + '"'};
  }
  var frac = m[3] || '';
  if (frac.length > 3) {
    return {error: 'the ' + col.name + ' has ' + frac.length + ' decimals; its column keeps three (F10.3), '
      + 'so ' + v + ' cannot be written without rounding it: enter at most three decimals'};
  }
  var whole = m[2].replace(/^0+(?=\d)/, '') || '0';
  frac = (frac + '000').slice(0, 3);
  var sign = (m[1] === '-' && /[1-9]/.test(whole + frac)) ? '-' : '';
  var text = sign + whole + '.' + frac;
  if (text.length > 10) {
    return {error: 'the ' + col.name + ' is too wide for its 10 columns (at most ' + (sign ? '-99999.999' : '999999.999') + ')'};
  }
  return {text: ('          ' + text).slice(-10)};
}

function rowIsEmpty(r) { return !r.n.trim() && !r.d.trim() && !r.l.trim() && !r.f.trim(); }
function rowHasData(r) { return r.d.trim() || r.l.trim() || r.f.trim(); }

// Each row's refusals; the form's file when there are none.
function formFile() {
  var lines = [], errors = [];
  state.rows.forEach(function (r, i) {
    if (!rowHasData(r)) return;
    var line = '', rowErr = [];
    COLS.forEach(function (c) {
      var x = fieldText(c, r[c.key]);
      if (x.error) rowErr.push({col: c.key, text: x.error}); else line += x.text;
    });
    if (rowErr.length) errors.push({row: i, list: rowErr}); else lines.push(line + '\n');
  });
  return {text: lines.join('') + ' 0\n', errors: errors, count: lines.length};
}

function currentFile() {
  if (state.file) return {bytes: state.file, errors: [], pasted: true};
  var f = formFile();
  return {bytes: new TextEncoder().encode(f.text), errors: f.errors, pasted: false, count: f.count};
}

// ---- storage --------------------------------------------------------------
function save() {
  var data = {rows: state.rows.map(function (r) { return [r.n, r.d, r.l, r.f, r.line || 0]; }),
              file: state.file ? toBase64url(state.file) : null, fileName: state.fileName};
  try { localStorage.setItem(STORE_KEY, JSON.stringify(data)); }
  catch (e) { showMessage('This browser would not keep the table (' + (e && e.name || e) + '): it is lost when the page closes.'); }
}
function readStored(key) {
  try {
    var raw = localStorage.getItem(key);
    if (!raw) return null;
    var data = JSON.parse(raw);
    return {rows: (data.rows || []).map(function (a) { return {n: String(a[0] || ''), d: String(a[1] || ''), l: String(a[2] || ''), f: String(a[3] || ''), line: a[4] || 0}; }),
            file: data.file ? fromBase64url(data.file) : null, fileName: data.fileName || ''};
  } catch (e) { return null; }
}
function storedBytes(t) {
  if (!t) return null;
  if (t.file) return t.file;
  var keep = {rows: state.rows, file: state.file};
  state.rows = t.rows; state.file = null;
  var f = formFile();
  state.rows = keep.rows; state.file = keep.file;
  return f.count ? new TextEncoder().encode(f.text) : null;
}

// ---- the form -------------------------------------------------------------
function newRow(i) { return {n: String(i + 1), d: '', l: '', f: '', line: 0}; }

function renderRows(focus) {
  var body = $('rows-body');
  body.textContent = '';
  state.rows.forEach(function (r, i) {
    var tr = document.createElement('tr');
    tr.dataset.row = i;
    var note = state.notes[i];
    if (note) tr.className = note.unread ? 'unread' : 'suspect';
    COLS.forEach(function (c, ci) {
      var td = document.createElement('td');
      if (c.key === 'n') td.className = 'num';
      var id = 'r' + i + c.key;
      var label = document.createElement('label');
      label.className = 'sr-only';
      label.htmlFor = id;
      label.textContent = 'Row ' + (i + 1) + ', ' + c.name + (c.unit ? ' (' + c.unit + ')' : '');
      var input = document.createElement('input');
      input.type = 'text';
      input.id = id;
      input.value = r[c.key];
      input.autocomplete = 'off';
      input.spellcheck = false;
      input.inputMode = c.key === 'n' ? 'numeric' : 'decimal';
      input.dataset.row = i;
      input.dataset.col = ci;
      input.setAttribute('aria-describedby', 'note' + i);
      td.appendChild(label);
      td.appendChild(input);
      tr.appendChild(td);
    });
    body.appendChild(tr);
    var ntr = document.createElement('tr');
    ntr.className = 'note';
    var ntd = document.createElement('td');
    ntd.colSpan = 4;
    ntd.id = 'note' + i;
    ntr.appendChild(ntd);
    body.appendChild(ntr);
  });
  updateRowNotes();
  if (focus) {
    var el = $('r' + focus.row + COLS[focus.col].key);
    if (el) { el.focus(); el.select(); }
  }
}

// The form's refusals and the program's notes under each row.
function updateRowNotes() {
  var f = state.file ? null : formFile();
  var errs = {};
  if (f) f.errors.forEach(function (e) { errs[e.row] = e.list; });
  state.rows.forEach(function (r, i) {
    var cell = $('note' + i);
    if (!cell) return;
    cell.textContent = '';
    var list = errs[i] || [];
    COLS.forEach(function (c) {
      var input = $('r' + i + c.key);
      var bad = list.some(function (e) { return e.col === c.key; });
      // A field edited but left out of the file is marked at once; an empty
      // new row is not.
      input.setAttribute('aria-invalid', bad ? 'true' : 'false');
    });
    list.forEach(function (e) {
      var s = document.createElement('div');
      s.className = 'bad';
      s.textContent = 'Not written: ' + e.text + '.';
      cell.appendChild(s);
    });
    var note = state.notes[i];
    var tr = document.querySelector('#rows-body tr[data-row="' + i + '"]');
    if (tr) tr.className = note ? (note.unread ? 'unread' : 'suspect') : '';
    if (note) {
      var s = document.createElement('div');
      s.className = note.unread ? 'unreadnote' : 'suspectnote';
      s.textContent = note.text;
      cell.appendChild(s);
    }
  });
  showFile();
}

function showFile() {
  var cur = currentFile();
  var src = $('file-source');
  if (cur.pasted) {
    src.textContent = (state.fileName === LINK_NAME ? 'The table from the link, '
      : 'The file ' + (state.fileName ? '"' + state.fileName + '" ' : '') + 'as loaded, ')
      + cur.bytes.length + ' bytes, byte for byte. Change a row and the form writes the file instead.';
    $('file-view').textContent = latin1(cur.bytes.subarray(0, 4096)).replace(/\r/g, '') + (cur.bytes.length > 4096 ? '\n…' : '');
  } else {
    src.textContent = 'Written by the form in ELEMENT.DAT\'s columns (I2,3F10.3): '
      + (cur.count === 1 ? '1 element' : cur.count + ' elements') + ', then the line " 0" that ends the table.'
      + (cur.errors.length ? ' Rows with a refused value are left out until you correct them.' : '');
    $('file-view').textContent = new TextDecoder().decode(cur.bytes);
  }
}

function onEdit(input) {
  var i = Number(input.dataset.row), c = COLS[Number(input.dataset.col)];
  state.rows[i][c.key] = input.value;
  if (state.file) {
    // From the first edit on, Fit runs on the file that the form writes.
    state.file = null;
    state.fileName = '';
    state.notes = {};
    renderRows({row: i, col: Number(input.dataset.col)});
    var el = $('r' + i + c.key);
    if (el) { var n = el.value.length; el.setSelectionRange(n, n); }
  } else {
    // A flag from the last fit no longer holds for a row that has changed.
    delete state.notes[i];
    updateRowNotes();
  }
  save();
}

function onKey(ev) {
  var t = ev.target;
  if (!t.dataset || t.dataset.row === undefined) return;
  var row = Number(t.dataset.row), col = Number(t.dataset.col);
  if (ev.key === 'Tab' && !ev.shiftKey) {
    if (state.enterCol === null) state.enterCol = col;
    if (col === COLS.length - 1 && row === state.rows.length - 1 && rowHasData(state.rows[row])) {
      ev.preventDefault();
      addRow({row: row + 1, col: 0});
    }
    return;
  }
  if (ev.key === 'Enter') {
    ev.preventDefault();
    // As in a spreadsheet: down one row, back in the column where the
    // run of Tabs began.
    var toCol = state.enterCol === null ? col : state.enterCol;
    state.enterCol = null;
    var toRow = ev.shiftKey ? Math.max(0, row - 1) : row + 1;
    if (toRow >= state.rows.length) { addRow({row: toRow, col: toCol}); return; }
    var el = $('r' + toRow + COLS[toCol].key);
    el.focus(); el.select();
    return;
  }
  if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
    var r2 = row + (ev.key === 'ArrowDown' ? 1 : -1);
    var e2 = $('r' + r2 + COLS[col].key);
    if (e2) { ev.preventDefault(); e2.focus(); e2.select(); }
  }
}

function addRow(focus) {
  if (state.rows.length >= MAX_FORM_ROWS) {
    showMessage('The form holds ' + MAX_FORM_ROWS + ' rows; elemfit reads at most nine elements.');
    return;
  }
  var last = state.rows[state.rows.length - 1];
  var r = newRow(state.rows.length);
  if (last && /^\d+$/.test(last.n.trim())) r.n = String(Number(last.n) + 1);
  state.rows.push(r);
  if (state.file) { state.file = null; state.fileName = ''; state.notes = {}; }
  renderRows(focus || {row: state.rows.length - 1, col: 1});
  save();
}

// ---- loading a file -------------------------------------------------------
function looksBinary(bytes) {
  var n = Math.min(bytes.length, 65536), odd = 0;
  for (var i = 0; i < n; i++) {
    var b = bytes[i];
    if (b === 0) return true;
    if (b < 32 && b !== 9 && b !== 10 && b !== 13 && b !== 26 && b !== 12) odd++;
  }
  if (odd > n / 20) return true;
  try { new TextDecoder('utf-8', {fatal: true}).decode(bytes.subarray(0, n)); } catch (e) {
    // Latin-1 text passes: only a file mostly of high bytes is refused.
    var high = 0;
    for (var j = 0; j < n; j++) if (bytes[j] > 127) high++;
    if (high > n / 10) return true;
  }
  return false;
}

function sizeText(n) {
  return n >= 1048576 ? (n / 1048576).toFixed(1) + ' MB' : n >= 1024 ? (n / 1024).toFixed(1) + ' KB' : n + ' bytes';
}

// Fills the form from a file's bytes, keeps the bytes for Fit, and fits.
// Returns false (with a message, the rows untouched) for what is no table.
function loadBytes(bytes, name, how) {
  if (bytes.length > MAX_FILE_BYTES) {
    showMessage((how || 'This file') + ' holds ' + sizeText(bytes.length) + '; an ELEMENT.DAT of nine elements is '
      + 'about 300 bytes, so this is not one. Nothing was loaded; your rows are as they were.');
    return false;
  }
  if (looksBinary(bytes)) {
    showMessage((how || 'This file') + (name && name !== LINK_NAME ? ' ("' + name + '")' : '') + ' is not text (' + sizeText(bytes.length)
      + ', with control or NUL bytes): not an ELEMENT.DAT. Nothing was loaded; your rows are as they were.');
    return false;
  }
  var lines = latin1(bytes).split('\n');
  var ctrlZ = false;
  var rows = [];
  for (var i = 0; i < lines.length && !ctrlZ; i++) {
    var line = lines[i].replace(/\r$/, '');
    var z = line.indexOf('\x1a');
    if (z >= 0) { line = line.slice(0, z); ctrlZ = true; }
    if (!line.trim()) continue;
    // The terminating line: a 0 or blank number and nothing else.
    if (/^\s*0?\s*$/.test(line.slice(0, 2)) && !line.slice(2, 32).trim()) continue;
    if (rows.length >= MAX_FORM_ROWS) {
      showMessage('Only the first ' + MAX_FORM_ROWS + ' lines with values are shown in the form; elemfit reads at most nine elements. Fit runs on the whole file.');
      break;
    }
    rows.push({n: line.slice(0, 2).trim(), d: line.slice(2, 12).trim(), l: line.slice(12, 22).trim(),
               f: line.slice(22, 32).trim(), line: i + 1});
  }
  if (!rows.length) rows.push(newRow(0));
  state.rows = rows;
  state.file = bytes;
  state.fileName = name || '';
  state.notes = {};
  renderRows();
  save();
  fit();
  return true;
}

function loadBlob(file) {
  if (!file) return;
  if (file.size > MAX_FILE_BYTES) { loadBytes({length: file.size}, file.name, 'The file "' + file.name + '"'); return; }
  file.arrayBuffer().then(function (buf) {
    hideMessage();
    loadBytes(new Uint8Array(buf), file.name, 'The file');
  }, function (e) { showMessage('The file could not be read: ' + (e && e.message || e)); });
}

// ---- the worker -----------------------------------------------------------
var worker = null, workerFailed = false, pending = null, runId = 0, inPage = null;

function startWorker() {
  if (worker || workerFailed) return;
  try {
    var url = URL.createObjectURL(new Blob([window.ELEMFIT_WORKER_SOURCE], {type: 'text/javascript'}));
    worker = new Worker(url);
    worker.onmessage = function (e) {
      var d = e.data || {};
      if (d.ready) return;
      if (pending && d.id === pending.id) { var p = pending; pending = null; clearTimeout(p.timer); p.resolve(d.result); }
    };
    worker.onerror = function (e) {
      if (e && e.preventDefault) e.preventDefault();
      var msg = 'the program\'s worker failed: ' + (e && e.message || 'no reason given');
      stopWorker();
      if (pending) { var p = pending; pending = null; clearTimeout(p.timer); p.resolve({status: null, error: msg, stdout: '', stderr: '', files: {}}); }
    };
  } catch (e) {
    workerFailed = true;
    worker = null;
  }
}
function stopWorker() { if (worker) { worker.terminate(); worker = null; } }

// Runs elemfit with args and files; resolves with the engine's result, or
// {status: null, error} when it could not run or was stopped.
function runProgram(args, files) {
  if (pending) return Promise.resolve({status: null, error: 'another run is still going', stdout: '', stderr: '', files: {}});
  startWorker();
  if (!worker) return runInPage(args, files);
  return new Promise(function (resolve) {
    var id = ++runId;
    pending = {id: id, resolve: resolve};
    pending.timer = setTimeout(function () {
      if (!pending || pending.id !== id) return;
      pending = null;
      stopWorker();
      resolve({status: null, stopped: true, stdout: '', stderr: '', files: {},
               error: 'the run took longer than ' + (RUN_TIMEOUT_MS / 1000) + ' s and was stopped'});
      startWorker();
    }, RUN_TIMEOUT_MS);
    worker.postMessage({id: id, args: args, files: files});
  });
}

// Where no worker can be started, the program runs in the page itself
// (the worker's text without its message loop).
function runInPage(args, files) {
  try {
    if (!inPage) {
      var script = document.createElement('script');
      script.textContent = window.ELEMFIT_WORKER_SOURCE.slice(0, window.ELEMFIT_ENGINE_LENGTH);
      document.head.appendChild(script);
      if (typeof window.runElemfit !== 'function') throw new Error('the program did not load');
      inPage = window.runElemfit;
    }
    return inPage({args: args, files: files}).catch(function (e) {
      return {status: null, error: String(e && e.message || e), stdout: '', stderr: '', files: {}};
    });
  } catch (e) {
    return Promise.resolve({status: null, error: 'the program could not be started: ' + (e && e.message || e), stdout: '', stderr: '', files: {}});
  }
}

// ---- Fit ------------------------------------------------------------------
function copyBytes(b) { return new Uint8Array(b); }

function parseJson(bytes) {
  if (!bytes) return null;
  try { return JSON.parse(new TextDecoder().decode(bytes)); } catch (e) { return null; }
}

function statusWords(r, what) {
  if (r.status === null || r.status === undefined) {
    return {cls: 'bad', head: (r.stopped ? 'Stopped: ' : 'The program did not run: ') + r.error + '.',
            more: 'Your rows are still in the form.'};
  }
  var out = r.stdout.replace(/\r/g, '').replace(/\n+$/, '');
  var lastLine = out.split('\n').pop();
  var err = (out.match(/^\*ERR\*.*$/m) || [''])[0];
  switch (r.status) {
    case 0: return {cls: 'ok', head: what === 'cut' ? 'Lengths computed (exit status 0).' : 'The fit is complete (exit status 0).'};
    case 1: {
      var why = err ? err : (r.stderr.trim().split('\n').pop() || 'no reason given');
      var hint = /KO-01/.test(err) ? ' The table held no element that elemfit could read.' : '';
      return {cls: 'bad', head: 'The run ended with a fatal diagnostic (exit status 1): ' + why + '.' + hint};
    }
    case 2: {
      var refusal = what === 'cut' ? r.stderr.trim().split('\n').pop() : lastLine;
      return {cls: 'bad', head: (what === 'cut' ? 'elemfit --cut refused (exit status 2): ' : 'elemfit refused the table (exit status 2): ') + refusal};
    }
    case 3: return {cls: 'bad', head: 'The fit did not reach the best p1 (exit status 3).'};
    default: return {cls: 'bad', head: 'elemfit ended with exit status ' + r.status + '.'};
  }
}

function fmt(x, d) { return typeof x === 'number' && isFinite(x) ? x.toFixed(d) : 'n/a'; }

function showVerdict(r, report) {
  var box = $('verdict');
  box.textContent = '';
  var w = statusWords(r, 'fit');
  var cls = w.cls;
  var add = function (text, className) {
    var p = document.createElement('p');
    if (className) p.className = className;
    p.textContent = text;
    box.appendChild(p);
    return p;
  };
  add(w.head, 'head');
  if (w.more) add(w.more);
  if (report) {
    if (report.converged === false) {
      cls = 'bad';
      add('Do not use PARNEW.DAT or the lengths from it: ' + (report.verdict || 'the fit did not reach the best p1') + '.');
    }
    var outliers = Array.isArray(report.outliers) ? report.outliers : [];
    var rows = Array.isArray(report.rows) ? report.rows : [];
    if (outliers.length) {
      if (cls === 'ok') cls = 'warn';
      var names = outliers.map(function (o) {
        var n = typeof o === 'object' && o ? o.element : o;
        var row = rows.filter(function (x) { return x.element === n; })[0];
        return 'element ' + n + (row ? ' (measured ' + fmt(row.measured_mhz, 3) + ' MHz, the model gives '
          + fmt(row.model_mhz, 3) + ' MHz)' : '');
      });
      add('Suspect' + (outliers.length > 1 ? 's' : '') + ': ' + names.join('; ')
        + '. Check ' + (outliers.length > 1 ? 'these lines' : 'this line') + ' for a typo or measure again before you cut.');
    }
    if (typeof report.outlier_test === 'string' && report.outlier_test) add('Outlier test: ' + report.outlier_test + '.');
    else if (!outliers.length && r.status === 0) add('No element is flagged as an outlier.');
    if (typeof report.p1 === 'number') {
      add('p1 = ' + fmt(report.p1, 5) + ' m' + (typeof report.p1_standard_error === 'number' ? ', standard error '
        + fmt(report.p1_standard_error, 5) + ' m' : '') + '; RMS error ' + fmt(report.rms_mhz, 4) + ' MHz over '
        + report.elements + (report.elements === 1 ? ' element.' : ' elements.'));
    }
  }
  box.className = 'verdict ' + cls;
}

function showChart(svgBytes) {
  var box = $('chart');
  box.textContent = '';
  if (!svgBytes) return;
  try {
    var doc = new DOMParser().parseFromString(new TextDecoder().decode(svgBytes), 'image/svg+xml');
    var svg = doc.documentElement;
    if (!svg || svg.nodeName.toLowerCase() !== 'svg' || doc.getElementsByTagName('parsererror').length) throw new Error('not an SVG');
    Array.prototype.forEach.call(svg.querySelectorAll('script, foreignObject'), function (n) { n.remove(); });
    svg.setAttribute('role', 'img');
    if (!svg.getAttribute('aria-label')) svg.setAttribute('aria-label', 'FIT.SVG: the error of each element against its length; point at a marker for its details');
    box.appendChild(document.importNode(svg, true));
  } catch (e) {
    box.textContent = 'FIT.SVG could not be shown: ' + e.message;
  }
}

// The notes that name a line of ELEMENT.DAT mark that row and the rows after it.
function markUnread(stderr) {
  state.notes = {};
  var re = /ELEMENT\.DAT line (\d+): ([^\n]*)/g, m;
  while ((m = re.exec(stderr))) {
    var at = Number(m[1]), text = m[0].trim();
    state.rows.forEach(function (r, i) {
      if (!r.line) return;
      if (r.line === at) state.notes[i] = {unread: true, text: 'elemfit: ' + text};
      else if (r.line > at && !state.notes[i]) state.notes[i] = {unread: true, text: 'Not read: the table ends at line ' + at + ' (see the note there).'};
    });
  }
}

// The elements that the fit flags are marked in the form too.
function markSuspects(report) {
  var outliers = report && Array.isArray(report.outliers) ? report.outliers : [];
  outliers.forEach(function (o) {
    var n = typeof o === 'object' && o ? o.element : o;
    state.rows.forEach(function (r, i) {
      if (state.notes[i] || Number(r.n) !== n || !rowHasData(r)) return;
      state.notes[i] = {suspect: true, text: 'elemfit flags element ' + n + ' as a suspect: check its values for a typo, or measure it again.'};
    });
  });
}

function download(name, blob) {
  var a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  setTimeout(function () { URL.revokeObjectURL(a.href); a.remove(); }, 1000);
}

function pngBlob(png) {
  return new Promise(function (resolve, reject) {
    var canvas = document.createElement('canvas');
    canvas.width = png.width; canvas.height = png.height;
    var ctx = canvas.getContext('2d');
    var img = ctx.createImageData(png.width, png.height);
    var px = png.pixels, pal = png.palette, out = img.data;
    for (var i = 0, j = 0; i < px.length; i++, j += 4) {
      var c = px[i] * 3;
      out[j] = pal[c]; out[j + 1] = pal[c + 1]; out[j + 2] = pal[c + 2]; out[j + 3] = 255;
    }
    ctx.putImageData(img, 0, 0);
    canvas.toBlob(function (b) { b ? resolve(b) : reject(new Error('the canvas gave no PNG')); }, 'image/png');
  });
}

function showDownloads(r) {
  var box = $('downloads');
  box.textContent = '';
  RESULT_FILES.forEach(function (name) {
    var have = name === 'FIT.PNG' ? !!r.png : !!(r.files && r.files[name]);
    if (!have) return;
    var b = document.createElement('button');
    b.type = 'button';
    b.textContent = 'Download ' + name;
    b.dataset.file = name;
    b.addEventListener('click', function () {
      if (name === 'FIT.PNG') {
        pngBlob(r.png).then(function (blob) { download(name, blob); },
          function (e) { showMessage('FIT.PNG could not be made: ' + e.message); });
      } else {
        var type = name === 'FIT.SVG' ? 'image/svg+xml' : name === 'FIT.JSON' ? 'application/json' : 'application/octet-stream';
        download(name, new Blob([r.files[name]], {type: type}));
      }
    });
    box.appendChild(b);
  });
  if (!box.firstChild) box.textContent = 'This run left no result file.';
}

function fit() {
  var cur = currentFile();
  if (cur.errors.length) {
    var first = cur.errors[0];
    showMessage('Fit needs every row to fit its columns: row ' + (first.row + 1) + ': ' + first.list[0].text
      + '. Correct the marked fields (or clear the row) and press Fit again.');
    var el = $('r' + first.row + first.list[0].col);
    if (el) el.focus();
    return Promise.resolve(null);
  }
  var button = $('fit');
  button.disabled = true;
  $('fit-state').textContent = 'Fitting…';
  var t0 = performance.now();
  return runProgram([], {'ELEMENT.DAT': copyBytes(cur.bytes)}).then(function (r) {
    button.disabled = false;
    state.last = r;
    state.lastBytes = cur.bytes;
    var report = r.files ? parseJson(r.files['FIT.JSON']) : null;
    if (cur.pasted) markUnread(r.stderr || ''); else state.notes = {};
    markSuspects(report);
    updateRowNotes();
    $('results').hidden = false;
    showVerdict(r, report);
    showChart(r.files && r.files['FIT.SVG']);
    $('stdout').textContent = (r.stdout || '').replace(/\r/g, '');
    $('stderr').textContent = r.stderr || '';
    showDownloads(r);
    var ms = Math.round(performance.now() - t0);
    $('fit-state').textContent = r.status === null ? '' : 'Fitted in ' + ms + ' ms; the result is below.';
    var box = $('verdict');
    if ($('banner').hidden) {
      box.focus({preventScroll: true});
      box.scrollIntoView({block: 'start', behavior: 'auto'});
    }
    document.body.dataset.fitDone = String(runId);
    return r;
  }, function (e) {
    button.disabled = false;
    showMessage('The fit could not run: ' + (e && e.message || e) + '. Your rows are still in the form.');
  });
}

// ---- Cut ------------------------------------------------------------------
function cut(ev) {
  if (ev) ev.preventDefault();
  var out = $('cut-out');
  var last = state.last;
  var why = !last ? 'Fit first: the length comes from the parameters of the last fit.'
    : !last.files || !last.files['PARNEW.DAT'] ? 'The last fit left no PARNEW.DAT (see its result above): correct the table and fit again.'
    : !sameBytes(state.lastBytes, currentFile().bytes) ? 'The table has changed since the last fit: press Fit first, so that the length comes from this table.'
    : '';
  if (why) {
    $('cut-state').textContent = why;
    $('cut-words').textContent = '';
    out.hidden = true;
    return Promise.resolve(null);
  }
  var files = {'PARNEW.DAT': copyBytes(last.files['PARNEW.DAT'])};
  if (last.files['FIT.JSON']) files['FIT.JSON'] = copyBytes(last.files['FIT.JSON']);
  $('cut-state').textContent = 'Computing…';
  return runProgram(['--cut', $('cut-f').value, $('cut-d').value], files).then(function (r) {
    var w = statusWords(r, 'cut');
    $('cut-state').textContent = w.head + (w.more ? ' ' + w.more : '');
    out.hidden = false;
    out.textContent = (r.stderr || '') + (r.stdout || '');
    // The table's rows in words, so that a narrow screen shows the interval too.
    var words = $('cut-words');
    words.textContent = '';
    (r.stdout || '').split('\n').slice(1).forEach(function (line) {
      var v = line.trim().split(/\s+/);
      if (v.length !== 5) return;
      var low = v[3], high = v[4];
      var p = document.createElement('p');
      p.textContent = v[0] + ' MHz on ' + v[1] + ' mm: ' + (v[2] === 'n/a'
        ? 'no length (the reason is in the notes above).'
        : 'length ' + v[2] + ' mm; ' + (low === 'n/a' && high === 'n/a'
          ? 'no interval (the reason is in the notes above).'
          : low === 'n/a'
            ? 'the 95 % interval has no lower end and ends at ' + high + ' mm (see the notes above).'
            : high === 'n/a'
              ? 'the 95 % interval starts at ' + low + ' mm and has no upper end (see the notes above).'
              : 'cut within the 95 % interval ' + low + ' to ' + high + ' mm.'));
      words.appendChild(p);
    });
    document.body.dataset.cutDone = String(runId);
    return r;
  });
}

// ---- link -----------------------------------------------------------------
function linkFor(bytes) { return location.href.replace(/#.*$/, '') + '#t=' + toBase64url(bytes); }

function copyLink() {
  var cur = currentFile();
  var link = linkFor(cur.bytes);
  $('link-box').hidden = false;
  var field = $('link');
  field.value = link;
  field.focus();
  field.select();
  var done = function () { $('fit-state').textContent = 'The link is copied; it carries the table itself.'; };
  var manual = function () { $('fit-state').textContent = 'Copy the link from the field (Ctrl+C): it is selected.'; };
  try {
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(link).then(done, manual);
    else manual();
  } catch (e) { manual(); }
}

// ---- messages -------------------------------------------------------------
function showMessage(text, info) {
  var m = $('message');
  m.textContent = text;
  m.className = 'message' + (info ? ' info' : '');
  m.hidden = false;
}
function hideMessage() { $('message').hidden = true; }

function showBanner(parts) {
  var b = $('banner');
  b.textContent = '';
  parts.forEach(function (p) { b.appendChild(typeof p === 'string' ? document.createTextNode(p) : p); });
  b.hidden = false;
}

// ---- start ----------------------------------------------------------------
function start() {
  var body = $('rows-body');
  body.addEventListener('input', function (e) { if (e.target.dataset.row !== undefined) onEdit(e.target); });
  body.addEventListener('keydown', onKey);
  body.addEventListener('focusin', function (e) { if (e.target.select) e.target.select(); });
  $('add-row').addEventListener('click', function () { addRow(); });
  $('remove-row').addEventListener('click', function () {
    if (state.rows.length <= 1) { state.rows = [newRow(0)]; } else state.rows.pop();
    if (state.file) { state.file = null; state.fileName = ''; state.notes = {}; }
    renderRows(); save();
  });
  $('new-table').addEventListener('click', function () {
    if (!confirm('Clear every row and start a new table? The rows cannot be brought back.')) return;
    state.rows = [newRow(0)]; state.file = null; state.fileName = ''; state.notes = {};
    renderRows({row: 0, col: 1}); save();
  });
  $('fit').addEventListener('click', function () { hideMessage(); fit(); });
  $('cut-form').addEventListener('submit', cut);
  $('copy-link').addEventListener('click', copyLink);
  $('paste-load').addEventListener('click', function () {
    hideMessage();
    var text = $('paste').value;
    if (!text.trim()) { showMessage('The paste field is empty: paste the text of an ELEMENT.DAT first.'); return; }
    loadBytes(new TextEncoder().encode(text), '', 'The pasted text');
  });
  $('paste').addEventListener('paste', function (e) {
    var text = e.clipboardData && e.clipboardData.getData('text/plain');
    if (typeof text !== 'string') return;
    e.preventDefault();
    hideMessage();
    var bytes = new TextEncoder().encode(text);
    if (bytes.length > MAX_FILE_BYTES) { loadBytes(bytes, '', 'The pasted text'); return; }
    $('paste').value = text;
    loadBytes(bytes, '', 'The pasted text');
  });
  $('file-input').addEventListener('change', function (e) { loadBlob(e.target.files[0]); e.target.value = ''; });
  var depth = 0;
  document.addEventListener('dragenter', function (e) { e.preventDefault(); depth++; document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', function () { if (--depth <= 0) { depth = 0; document.body.classList.remove('dragging'); } });
  document.addEventListener('dragover', function (e) { e.preventDefault(); });
  document.addEventListener('drop', function (e) {
    e.preventDefault(); depth = 0; document.body.classList.remove('dragging');
    var f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
    if (f) loadBlob(f);
  });

  var stored = readStored(STORE_KEY);
  var hash = /^#t=([A-Za-z0-9_-]*)$/.exec(location.hash);
  if (stored) { state.rows = stored.rows.length ? stored.rows : [newRow(0)]; state.file = stored.file; state.fileName = stored.fileName; }
  else state.rows = [newRow(0)];
  renderRows();
  startWorker();

  if (hash) {
    var bytes;
    try { bytes = fromBase64url(hash[1]); } catch (e) { bytes = null; }
    history.replaceState(null, '', location.href.replace(/#.*$/, ''));
    if (!bytes) { showMessage('The link does not carry a readable table (its #t= part is damaged); your own table is as it was.'); return; }
    var own = storedBytes(stored);
    if (own && !sameBytes(own, bytes)) {
      try { localStorage.setItem(OWN_KEY, localStorage.getItem(STORE_KEY)); } catch (e) { /* kept below in memory */ }
      var ownCopy = stored;
      var back = document.createElement('button');
      back.type = 'button';
      back.id = 'restore-own';
      back.textContent = 'Bring back my table';
      back.addEventListener('click', function () {
        var t = readStored(OWN_KEY) || ownCopy;
        state.rows = t.rows.length ? t.rows : [newRow(0)]; state.file = t.file; state.fileName = t.fileName; state.notes = {};
        try { localStorage.removeItem(OWN_KEY); } catch (e) { /* nothing to remove */ }
        renderRows(); save();
        $('banner').hidden = true;
        $('results').hidden = true;
        state.last = null;
        state.lastBytes = null;
        showMessage('Your own table is back. Press Fit to fit it.', true);
      });
      var go = document.createElement('a');
      go.href = '#h-results';
      go.textContent = 'its result';
      showBanner(['This page opened a table from a link and fitted it (see ', go, '). Your own table is kept: ', back]);
    }
    if (!loadBytes(bytes, LINK_NAME, 'The link\'s table')) return;
  }
}

window.addEventListener('error', function (e) {
  showMessage('Something in the page failed: ' + (e && e.message || e) + '. Your rows are kept; reload the page to go on.');
});
window.addEventListener('unhandledrejection', function (e) {
  showMessage('Something in the page failed: ' + (e && e.reason && e.reason.message || e.reason) + '. Your rows are kept; reload the page to go on.');
});

window.elemfitPage = {fit: fit, cut: cut, state: state};
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start); else start();
})();
