// The page's wiring: the form of rows, paste, open and drop, the buttons,
// and what each run shows. The table, what pasted text is, the store, the
// run, the results and the cut are their own files (table.js, intake.js,
// store.js, run.js, results.js, cut.js); tools/web-page puts them all into
// one index.html.
(() => {
  'use strict';

  const {COLS, MAX_FORM_ROWS, MAX_FILE_BYTES, MAX_FIELD_CHARS} = elemfitTable;
  const LINK_NAME = '\u0000link';  // the name of a table that came with the page's address
  const PREPARING = 'Preparing the program…';  // until it can fit (elemfitRun.start)
  const $ = (id) => document.getElementById(id);

  // rows: [{n, d, l, f, line}] as typed (line: the row's line in a loaded file)
  // file: the loaded file's bytes, used by Fit until a row is edited
  // linked: the table is a link's, unedited; the own table stays as stored
  // sweeps: {rowIndex: text}, the resonance a dropped sweep gave the row
  // model: the model Fit runs (contract.models); lastModel: the last fit's
  const state = {rows: [], file: null, fileName: '', notes: {}, last: null, lastBytes: null, enterCol: null,
                 linked: false, sweeps: {}, model: elemfitStore.DEFAULT_MODEL, lastModel: null};
  let fits = 0;
  let fitsEnded = 0;
  let cuts = 0;

  // A test's hook (tests/web/e2e.mjs sets it before the page's script
  // runs): a shorter limit for a run. The page's address cannot set it.
  if (Number.isInteger(window.elemfitTimeoutMs) && window.elemfitTimeoutMs > 0) {
    elemfitRun.setTimeoutMs(window.elemfitTimeoutMs);
  }

  function currentFile() {
    if (state.file) return {bytes: state.file, errors: [], pasted: true};
    const f = elemfitTable.formFile(state.rows);
    return {bytes: new TextEncoder().encode(f.text), errors: f.errors, pasted: false, count: f.count};
  }

  // Keeps the table as the user's own; a link's table, unedited, is kept
  // for this tab only (elemfitStore.saveLink) and never over the own one.
  function save() {
    if (state.linked) return;
    try {
      elemfitStore.saveOwn(state);
    } catch (e) {
      showMessage(`This browser would not keep the table (${(e && e.name) || e}): it is lost when the page closes.`);
    }
  }

  // The bytes a stored table fits, or null for an empty one.
  function storedBytes(t) {
    if (!t) return null;
    if (t.file) return t.file;
    const f = elemfitTable.formFile(t.rows);
    return f.count ? new TextEncoder().encode(f.text) : null;
  }

  function setTable(t) {
    state.rows = t.rows.length ? t.rows : [newRow(0)];
    state.file = t.file;
    state.fileName = t.fileName;
    state.notes = {};
    state.sweeps = {};
  }

  // The user changes the table shown: from now on it is the own table,
  // and the model it shows with is the own model.
  function leaveLink() {
    if (!state.linked) return;
    state.linked = false;
    elemfitStore.dropLink();
    elemfitStore.saveModel(state.model, false);
    $('banner').hidden = true;
  }

  // No result is shown for a table other than the one it came from.
  function clearResults() {
    $('results').hidden = true;
    $('no-result').hidden = false;
    state.last = null;
    state.lastBytes = null;
    state.lastModel = null;
    $('fit-state').textContent = '';
  }

  function dropFile() {
    if (state.file) { state.file = null; state.fileName = ''; state.notes = {}; }
  }

  // ---- the form ---------------------------------------------------------
  function newRow(i) { return {n: String(i + 1), d: '', l: '', f: '', line: 0}; }

  function rowClass(note) { return note ? (note.unread ? 'unread' : 'suspect') : ''; }

  function renderRows(focus) {
    const body = $('rows-body');
    body.textContent = '';
    state.rows.forEach((r, i) => {
      const tr = document.createElement('tr');
      tr.dataset.row = i;
      tr.className = rowClass(state.notes[i]);
      COLS.forEach((c, ci) => {
        const td = document.createElement('td');
        if (c.key === 'n') td.className = 'num';
        const id = 'r' + i + c.key;
        const label = document.createElement('label');
        label.className = 'sr-only';
        label.htmlFor = id;
        label.textContent = `Row ${i + 1}, ${c.name}` + (c.unit ? ` (${c.unit})` : '');
        const input = document.createElement('input');
        input.type = 'text';
        input.id = id;
        input.value = r[c.key];
        input.autocomplete = 'off';
        input.maxLength = MAX_FIELD_CHARS;
        input.spellcheck = false;
        input.inputMode = c.key === 'n' ? 'numeric' : 'decimal';
        if (i === 0) input.placeholder = {n: '1', d: '8', l: '950', f: '145,2'}[c.key];
        input.dataset.row = i;
        input.dataset.col = ci;
        input.setAttribute('aria-describedby', 'note' + i);
        td.append(label, input);
        tr.appendChild(td);
      });
      body.appendChild(tr);
      const ntr = document.createElement('tr');
      ntr.className = 'note';
      const ntd = document.createElement('td');
      ntd.colSpan = COLS.length;
      ntd.id = 'note' + i;
      ntr.appendChild(ntd);
      body.appendChild(ntr);
    });
    updateRowNotes();
    if (focus) {
      const el = $('r' + focus.row + COLS[focus.col].key);
      if (el) { el.focus(); el.select(); }
    }
  }

  // The form's refusals and the program's notes under each row.
  function updateRowNotes() {
    const errs = {};
    if (!state.file) for (const e of elemfitTable.formFile(state.rows).errors) errs[e.row] = e.list;
    state.rows.forEach((r, i) => {
      const cell = $('note' + i);
      if (!cell) return;
      cell.textContent = '';
      const list = errs[i] || [];
      for (const c of COLS) {
        // A field edited but left out of the file is marked at once; an
        // empty new row is not.
        const bad = list.some((e) => e.col === c.key);
        $('r' + i + c.key).setAttribute('aria-invalid', bad ? 'true' : 'false');
      }
      for (const e of list) {
        const s = document.createElement('div');
        s.className = 'bad';
        s.textContent = `Not written: ${e.text}.`;
        cell.appendChild(s);
      }
      if (state.sweeps[i]) {
        const s = document.createElement('div');
        s.className = 'sweepnote';
        s.textContent = state.sweeps[i];
        cell.appendChild(s);
      }
      const note = state.notes[i];
      const tr = document.querySelector(`#rows-body tr[data-row="${i}"]`);
      if (tr) tr.className = rowClass(note);
      if (note) {
        const s = document.createElement('div');
        s.className = note.unread ? 'unreadnote' : 'suspectnote';
        s.textContent = note.text;
        cell.appendChild(s);
      }
    });
    showFile();
  }

  function showFile() {
    const cur = currentFile();
    $('stale').hidden = !state.last || (elemfitStore.sameBytes(state.lastBytes, cur.bytes) && state.lastModel === state.model);
    const src = $('file-source');
    if (cur.pasted) {
      src.textContent = (state.fileName === LINK_NAME ? 'The table from the link, '
        : 'The file ' + (state.fileName ? `"${state.fileName}" ` : '') + 'as loaded, ')
        + `${cur.bytes.length} bytes, byte for byte. Change a row and the form writes the file instead.`;
      $('file-view').textContent = elemfitTable.latin1(cur.bytes.subarray(0, 4096)).replace(/\r/g, '')
        + (cur.bytes.length > 4096 ? '\n…' : '');
    } else {
      src.textContent = 'Written by the form in ELEMENT.DAT\'s columns (I2,3F10.3): '
        + (cur.count === 1 ? '1 element' : cur.count + ' elements') + ', then the line " 0" that ends the table.'
        + (cur.errors.length ? ' Rows with a refused value are left out until you correct them.' : '');
      $('file-view').textContent = new TextDecoder().decode(cur.bytes).replace(/\r/g, '');
    }
  }

  function onEdit(input) {
    const i = Number(input.dataset.row);
    const col = Number(input.dataset.col);
    const c = COLS[col];
    state.rows[i][c.key] = input.value;
    if (c.key === 'f') delete state.sweeps[i];
    leaveLink();
    if (state.file) {
      // From the first edit on, Fit runs on the file that the form writes.
      dropFile();
      renderRows({row: i, col});
      const el = $('r' + i + c.key);
      if (el) el.setSelectionRange(el.value.length, el.value.length);
    } else {
      // A flag from the last fit no longer holds for a row that has changed.
      delete state.notes[i];
      updateRowNotes();
    }
    save();
  }

  function onKey(ev) {
    const t = ev.target;
    if (!t.dataset || t.dataset.row === undefined) return;
    const row = Number(t.dataset.row);
    const col = Number(t.dataset.col);
    if (ev.key === 'Tab' && !ev.shiftKey) {
      if (state.enterCol === null) state.enterCol = col;
      if (col === COLS.length - 1 && row === state.rows.length - 1 && elemfitTable.rowHasData(state.rows[row])) {
        ev.preventDefault();
        addRow({row: row + 1, col: 0});
      }
      return;
    }
    if (ev.key === 'Enter') {
      ev.preventDefault();
      // As in a spreadsheet: down one row, back in the column where the
      // run of Tabs began.
      const toCol = state.enterCol === null ? col : state.enterCol;
      state.enterCol = null;
      const toRow = ev.shiftKey ? Math.max(0, row - 1) : row + 1;
      if (toRow >= state.rows.length) { addRow({row: toRow, col: toCol}); return; }
      const el = $('r' + toRow + COLS[toCol].key);
      el.focus();
      el.select();
      return;
    }
    if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
      const el = $('r' + (row + (ev.key === 'ArrowDown' ? 1 : -1)) + COLS[col].key);
      if (el) { ev.preventDefault(); el.focus(); el.select(); }
    }
  }

  function addRow(focus) {
    if (state.rows.length >= MAX_FORM_ROWS) {
      showMessage(`The form holds ${MAX_FORM_ROWS} rows; elemfit reads at most nine elements.`);
      return;
    }
    const last = state.rows[state.rows.length - 1];
    const r = newRow(state.rows.length);
    if (last && /^\d+$/.test(last.n.trim())) r.n = String(Number(last.n) + 1);
    state.rows.push(r);
    leaveLink();
    dropFile();
    renderRows(focus || {row: state.rows.length - 1, col: 1});
    save();
  }

  // ---- loading a file ---------------------------------------------------
  // Fills the form from a file's bytes, keeps the bytes for Fit, and fits.
  // Returns false (with a message, the rows untouched) for what is no table.
  // A link's table (link true) leaves the own table as it is stored.
  function loadBytes(bytes, name, how, link) {
    const why = elemfitTable.refusal(bytes);
    if (why) {
      showMessage(`${how}${name && !link ? ` ("${name}")` : ''} ${why}. Nothing was loaded; your rows are as they were.`);
      return false;
    }
    const parsed = elemfitTable.parseFile(bytes);
    if (parsed.more) {
      showMessage(`Only the first ${MAX_FORM_ROWS} lines with values are shown in the form; elemfit reads at most `
        + 'nine elements. Fit runs on the whole file.');
    }
    if (link) {
      state.linked = true;
      elemfitStore.saveLink(bytes, state.model);
    } else {
      leaveLink();
    }
    setTable({rows: parsed.rows, file: bytes, fileName: link ? LINK_NAME : name || ''});
    clearResults();
    renderRows();
    save();
    fit();
    return true;
  }

  // ---- pasted text and dropped files: what they are (intake.js) ----------
  // A sweep is larger than a table: a long two-port sweep is some MiB.
  const MAX_SWEEP_BYTES = 32 << 20;

  function method() { return $('sweep-method').value; }

  // Text or a file's bytes, by the rule of intake.js; row: the row a file
  // was dropped on, or null.
  function takeBytes(bytes, name, how, row) {
    const why = elemfitTable.refusal(bytes);
    if (why) {
      showMessage(`${how}${name ? ` ("${name}")` : ''} ${why}. Nothing was loaded; your rows are as they were.`);
      return;
    }
    const kind = elemfitIntake.kind(elemfitTable.latin1(bytes));
    if (kind === 'sweep') {
      if (elemfitIntake.isSweepName(name)) { fillFromSweeps([{name, bytes}], row); return; }
      showMessage(`${how} is a VNA sweep (Touchstone): drop its .s1p or .s2p file on a row, and the row's frequency `
        + 'is filled with its resonance.');
    } else if (kind === 'rows') {
      importRows({name, bytes}, [], how);
    } else if (kind === 'element') {
      loadBytes(bytes, name, how);
    } else {
      askHow(bytes, name, how);
    }
  }

  function choice(id, words, act) {
    const b = document.createElement('button');
    b.type = 'button';
    b.id = id;
    b.textContent = words;
    b.addEventListener('click', () => { hideMessage(); act(); });
    return b;
  }

  // Text that is no table by the rule: the user says how to take it.
  function askHow(bytes, name, how) {
    showMessage(`${how} is neither rows separated by tabs, semicolons or commas, nor elements in ELEMENT.DAT's columns. `
      + 'Read its lines as rows separated by blanks (number, diameter, length, frequency, as elemfit --import reads '
      + 'them), or use it as ELEMENT.DAT as it is? ', true);
    $('message').append(choice('ask-rows', 'Read them as rows', () => importRows({name, bytes}, [], how)), ' ',
                        choice('ask-file', 'Use it as ELEMENT.DAT', () => loadBytes(bytes, name, how)));
  }

  // Rows through elemfit --import in the module, with the sweeps their
  // frequency cells may name; its ELEMENT.DAT is then loaded as it is.
  function importRows(table, sweeps, how) {
    const files = {};
    for (const w of sweeps) files[w.name] = w.bytes;
    const name = elemfitIntake.rowsName(table.name, sweeps.map((w) => w.name));
    files[name] = table.bytes;
    $('fit-state').textContent = 'Reading the rows…';
    return elemfitRun.run(elemfitIntake.importArgs(name, method()), files).then((r) => {
      $('fit-state').textContent = '';
      const out = elemfitResults.text(r.stdout);
      const err = elemfitResults.text(r.stderr).trim();
      const made = r.files && r.files['ELEMENT.DAT'];
      if (r.status !== 0 || !made) {
        showMessage(`${how} could not be read as rows: ${err.replace(/^elemfit: --import: /, '') || r.error}. `
          + 'Your rows are as they were. ');
        // An ELEMENT.DAT with a stray comma or tab is still one the
        // program reads up to that line, and says where it stopped.
        if (!sweeps.length) {
          $('message').append(choice('ask-file', 'Use it as ELEMENT.DAT as it is',
                                     () => loadBytes(table.bytes, table.name, how)));
        }
        return false;
      }
      if (!loadBytes(made, 'ELEMENT.DAT', how)) return false;
      const notes = out.split('\n').filter((l) => /^line \d+, /.test(l));
      showMessage(`${how} was read as rows, as elemfit --import reads them, into the ELEMENT.DAT below.`
        + (notes.length ? ' ' + notes.join('; ') + '.' : ''), true);
      return true;
    });
  }

  // Sweeps through elemfit --resonance in the module: each fills the
  // frequency of a row, from the one dropped on (elemfitIntake.sweepRows).
  function fillFromSweeps(sweeps, row) {
    const names = sweeps.map((w) => w.name);
    if (new Set(names).size !== names.length) { showMessage('Two of the sweeps have the same name: drop them one at a time.'); return null; }
    const targets = elemfitIntake.sweepRows(state.rows, sweeps.length, row);
    if (targets[targets.length - 1] >= MAX_FORM_ROWS) {
      showMessage(`The form holds ${MAX_FORM_ROWS} rows: drop the sweeps on an earlier row.`);
      return null;
    }
    const files = {};
    for (const w of sweeps) files[w.name] = w.bytes;
    $('fit-state').textContent = 'Reading the sweeps…';
    return elemfitRun.run(elemfitIntake.resonanceArgs(names, method()), files).then((r) => {
      $('fit-state').textContent = '';
      if (r.status < 0) { showMessage('The sweeps could not be read: ' + r.error); return null; }
      const got = elemfitIntake.resonances(names, elemfitResults.text(r.stdout), elemfitResults.text(r.stderr));
      const refused = [];
      names.forEach((n, k) => {
        const g = got[n];
        if (g.refused) { refused.push(`${n}: ${g.refused}`); return; }
        const i = targets[k];
        while (state.rows.length <= i) state.rows.push(newRow(state.rows.length));
        state.rows[i].f = g.mhz;
        state.sweeps[i] = elemfitIntake.sweepNote(n, g);
        delete state.notes[i];
      });
      if (refused.length < names.length) {
        leaveLink();
        dropFile();
        renderRows();
        save();
      }
      if (refused.length) showMessage(`Not read: ${refused.join('; ')}. Those rows are as they were.`);
      else hideMessage();
      return got;
    });
  }

  // Files opened or dropped: sweeps alone fill rows; one table, with the
  // sweeps its rows name, is taken by the rule.
  function takeFiles(list, row) {
    const files = Array.from(list || []);
    if (!files.length) return;
    const others = files.filter((f) => !elemfitIntake.isSweepName(f.name));
    if (others.length > 1) { showMessage('Open one table at a time (with the sweeps its rows name, if any).'); return; }
    const big = files.find((f) => f.size > (elemfitIntake.isSweepName(f.name) ? MAX_SWEEP_BYTES : MAX_FILE_BYTES));
    if (big) {
      showMessage(`The file "${big.name}" holds ${elemfitTable.sizeText(big.size)}: too large for `
        + (elemfitIntake.isSweepName(big.name) ? 'a sweep the page reads.' : 'an ELEMENT.DAT or its rows.')
        + ' Nothing was loaded; your rows are as they were.');
      return;
    }
    Promise.all(files.map((f) => f.arrayBuffer().then((b) => ({name: f.name, bytes: new Uint8Array(b)})))).then((read) => {
      hideMessage();
      const table = read.find((f) => !elemfitIntake.isSweepName(f.name));
      const got = read.filter((f) => elemfitIntake.isSweepName(f.name));
      if (!table) fillFromSweeps(got, row);
      else if (got.length) importRows(table, got, 'The file');
      else takeBytes(table.bytes, table.name, 'The file', row);
    }, (e) => showMessage('The file could not be read: ' + ((e && e.message) || e)));
  }

  // The row a drop landed on, or null.
  function rowOf(target) {
    const tr = target && target.closest ? target.closest('#rows-body tr') : null;
    if (!tr) return null;
    const at = tr.dataset.row !== undefined ? tr : tr.previousElementSibling;
    return at && at.dataset.row !== undefined ? Number(at.dataset.row) : null;
  }

  // ---- Fit --------------------------------------------------------------
  // One fit at a time; a load during a run is fitted when the run ends, and
  // a result shows only under the table it was fitted on.
  // A fit is of the table's bytes under a model; the default runs without
  // --model. A fit leaves FIT.PNG's raster in the module: the picture is made
  // again, by a run of the same table under the same model, when FIT.PNG is
  // asked for (pictureOf).
  const modelArgs = (model) => (model === elemfitStore.DEFAULT_MODEL ? [] : ['--model', model]);
  const fitter = elemfitFitting.create(
    (key) => elemfitRun.run(modelArgs(key.model), {'ELEMENT.DAT': new Uint8Array(key.bytes)}, {picture: false}),
    () => ({bytes: currentFile().bytes, model: state.model}),
    (a, b) => a.model === b.model && elemfitStore.sameBytes(a.bytes, b.bytes));

  function pictureOf(key) {
    return () => elemfitRun.run(modelArgs(key.model), {'ELEMENT.DAT': new Uint8Array(key.bytes)}).then((r) => {
      if (r.picture && r.picture.pixels) return r.picture;
      throw new Error(r.error || 'the run gave no picture');
    });
  }

  // A table with no element to fit: what to enter, instead of running the
  // program on it.
  function noElements(cur) {
    const rows = cur.pasted ? elemfitTable.parseFile(cur.bytes).rows : state.rows;
    if (cur.pasted ? rows.some(elemfitTable.rowHasData) : cur.count > 0 || cur.errors.length) return false;
    showMessage('There is nothing to fit yet: enter one row per rod, with its diameter and length in mm and the '
      + 'frequency it resonates at in MHz (at least two rods of different lengths), or press "Try the sample".');
    const el = $('r0d');
    if (el) el.focus();
    return true;
  }

  function fit() {
    const cur = currentFile();
    if (noElements(cur)) {
      document.body.dataset.fitEnded = String(++fitsEnded);
      return Promise.resolve(null);
    }
    if (cur.errors.length) {
      const first = cur.errors[0];
      showMessage(`Fit needs every row to fit its columns: row ${first.row + 1}: ${first.list[0].text}. `
        + 'Correct the marked fields (or clear the row) and press Fit again.');
      const el = $('r' + first.row + first.list[0].col);
      if (el) el.focus();
      return Promise.resolve(null);
    }
    const button = $('fit');
    button.disabled = true;
    $('fit-state').textContent = elemfitRun.isReady() ? 'Fitting…' : PREPARING;
    const t0 = performance.now();
    return fitter.request().then((got) => {
      document.body.dataset.fitEnded = String(++fitsEnded);
      if (!got) {
        if (!fitter.busy()) {
          button.disabled = false;
          $('fit-state').textContent = 'The table changed while it was fitted: press Fit to fit it as it is now.';
        }
        return null;
      }
      const r = got.result;
      if (r.picture && !r.picture.pixels) r.picture.load = pictureOf(got.bytes);
      const pasted = Boolean(state.file);
      button.disabled = false;
      state.last = r;
      state.lastBytes = got.bytes.bytes;
      state.lastModel = got.bytes.model;
      const report = elemfitResults.parseJson(r.files['FIT.JSON']);
      const stderr = elemfitResults.text(r.stderr);
      state.notes = pasted ? elemfitTable.unreadNotes(state.rows, stderr, ELEMFIT_CONTRACT.notes.elementLine) : {};
      Object.assign(state.notes, elemfitResults.suspectNotes(state.rows, report, state.notes));
      updateRowNotes();
      $('results').hidden = false;
      $('no-result').hidden = true;
      elemfitResults.showVerdict($('verdict'), r, report, $('status-words'));
      elemfitResults.showChart($('chart'), r.files['FIT.SVG']);
      $('marker-info').textContent = '';
      $('stdout').textContent = elemfitResults.text(r.stdout).replace(/\r/g, '');
      $('stderr').textContent = stderr;
      elemfitResults.showDownloads($('downloads'), r, showMessage, report);
      $('fit-state').textContent = r.error ? '' : `Fitted in ${Math.round(performance.now() - t0)} ms; the result is below.`;
      if ($('banner').hidden) {
        $('verdict').focus({preventScroll: true});
        $('verdict').scrollIntoView({block: 'start', behavior: 'auto'});
      }
      document.body.dataset.fitDone = String(++fits);
      return r;
    });
  }

  // ---- Cut --------------------------------------------------------------
  // After the fit that runs, from the last fit, and shown only while the
  // table is still the one that fit was of.
  function cut(ev) {
    if (ev) ev.preventDefault();
    if (fitter.busy()) $('cut-state').textContent = 'Waiting for the fit…';
    return fitter.idle().then(cutNow);
  }

  function cutNow() {
    const out = $('cut-out');
    const refuse = (why) => {
      $('cut-state').textContent = why;
      $('cut-words').textContent = '';
      $('cut-list-box').hidden = true;
      out.hidden = true;
      return null;
    };
    const why = elemfitCut.refusal(state.last, state.lastBytes, currentFile().bytes, state.lastModel, state.model);
    if (why) return Promise.resolve(refuse(why));
    const asked = elemfitCut.targets($('cut-f').value, $('cut-d').value);
    if (asked.error) return Promise.resolve(refuse(asked.error));
    $('cut-state').textContent = 'Computing…';
    const fitted = state.lastBytes;
    const fittedModel = state.lastModel;
    return elemfitRun.run(asked.args, elemfitCut.files(state.last)).then((r) => {
      document.body.dataset.cutDone = String(++cuts);
      const still = elemfitCut.refusal(state.last, fitted, currentFile().bytes, fittedModel, state.model);
      if (still) return refuse(still);
      const w = elemfitResults.statusWords(r, 'cut');
      const stdout = elemfitResults.text(r.stdout);
      const stderr = elemfitResults.text(r.stderr);
      $('cut-state').textContent = r.status === 0 || w.cls === 'warn' ? '' : w.head;
      out.hidden = false;
      out.textContent = stderr + stdout;
      showCut(stdout, stderr);
      return r;
    });
  }

  // The cut in words (the cut without the suspects first, where the
  // program gives it), the cut list, scrolled into view.
  function showCut(stdout, stderr) {
    const words = $('cut-words');
    words.textContent = '';
    for (const s of elemfitCut.advise(stdout, stderr)) {
      const p = document.createElement('p');
      p.className = s.kind;
      p.textContent = s.text;
      words.appendChild(p);
    }
    const tables = elemfitCut.tables(stdout);
    const list = $('cut-list');
    list.textContent = '';
    const rows = tables.reduce((n, t) => n + t.rows.length, 0);
    $('cut-list-box').hidden = rows === 0;
    if (rows) {
      // The trim rate's column only where the program gives one.
      const trims = tables.some((t) => t.rows.some((r) => r.trim !== null));
      const head = list.createTHead().insertRow();
      for (const h of ['MHz', 'Diameter mm', 'Cut to mm', 'Trim toward mm', ...(trims ? ['kHz per mm'] : []), 'From the fit']) {
        const th = document.createElement('th');
        th.scope = 'col';
        th.textContent = h;
        head.appendChild(th);
      }
      const body = list.createTBody();
      for (const t of tables.slice().sort((x, y) => (y.without ? 1 : 0) - (x.without ? 1 : 0))) {
        for (const r of t.rows) {
          const tr = body.insertRow();
          tr.className = t.without ? 'without' : 'all';
          const from = t.without ? `without ${t.without.join(', ')}` : (tables.length > 1 ? 'all (not advised)' : 'all');
          for (const v of [r.f, r.d, r.high, r.l, ...(trims ? [r.trim === null ? '' : r.trim] : []), from]) {
            tr.insertCell().textContent = v;
          }
        }
      }
      $('cut-csv').onclick = () => elemfitResults.download('cut-list.csv',
        new Blob([elemfitCut.listCsv(stdout)], {type: 'text/csv'}));
    }
    if (words.firstChild) {
      words.focus({preventScroll: true});
      words.scrollIntoView({block: 'start', behavior: 'auto'});
    }
  }

  // ---- the model ---------------------------------------------------------
  // The choice beside Fit: a radio button a model, in the contract's order.
  const MODEL_WORDS = ['Empirical: your own setup', 'Rod law: bare rods, other bands and diameters'];

  function listenModel() {
    const box = $('model');
    elemfitStore.MODELS.forEach((name, i) => {
      const label = document.createElement('label');
      const input = document.createElement('input');
      Object.assign(input, {type: 'radio', name: 'model', value: name, id: 'model-' + name});
      label.append(input, ' ' + (MODEL_WORDS[i] || name));
      box.appendChild(label);
    });
    box.addEventListener('change', (e) => chooseModel(e.target.value));
  }

  function showModel(name) {
    state.model = name;
    const input = $('model-' + name);
    if (input) input.checked = true;
  }

  // The user picks a model: kept beside the table shown (a link's for this
  // tab, else the own), and the table fitted with it.
  function chooseModel(name) {
    showModel(name);
    elemfitStore.saveModel(name, state.linked);
    showFile();
    const cur = currentFile();
    if (!cur.errors.length && (cur.pasted || cur.count > 0)) { hideMessage(); fit(); }
  }

  // ---- link -------------------------------------------------------------
  function copyLink() {
    const link = elemfitStore.linkFor(location.href, currentFile().bytes, state.model);
    $('link-box').hidden = false;
    const field = $('link');
    field.value = link;
    field.focus();
    field.select();
    const done = () => { $('fit-state').textContent = 'The link is copied; it carries the table itself. ' + linkWhere(); };
    const manual = () => { $('fit-state').textContent = 'Copy the link from the field (Ctrl+C): it is selected.'; };
    try {
      if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(link).then(done, manual);
      else manual();
    } catch {
      manual();
    }
  }

  // Where a copied link opens: a page from disk only on this computer.
  function linkWhere() {
    return location.protocol === 'file:'
      ? 'It opens this page on this computer; on another one, only where the same page is at the same place.'
      : `It opens the page on ${location.host || 'this server'}, for whoever can reach it.`;
  }

  // ---- undo -------------------------------------------------------------
  // A table removed or replaced by a button comes back with Undo.
  function undoable(what, act) {
    const kept = {rows: state.rows.map((r) => ({...r})), file: state.file, fileName: state.fileName};
    act();
    showMessage(`${what}. `, true);
    $('message').append(choice('undo', 'Undo', () => {
      leaveLink();
      setTable(kept);
      clearResults();
      renderRows();
      save();
    }));
  }

  // ---- the sample ----------------------------------------------------------
  // The sample table (examples/ELEMENT.DAT, put in by tools/web-page) into
  // the form, fitted.
  function trySample() {
    const sample = typeof window.ELEMFIT_SAMPLE === 'string' ? window.ELEMFIT_SAMPLE : '';
    if (!sample) return;
    undoable('The sample table is in the form and fitted', () => {
      leaveLink();
      const rows = elemfitTable.parseFile(new TextEncoder().encode(sample)).rows.map((r) => ({...r, line: 0}));
      setTable({rows, file: null, fileName: ''});
      clearResults();
      renderRows();
      save();
    });
    if (!$('cut-f').value) $('cut-f').value = '145';
    if (!$('cut-d').value) $('cut-d').value = '8';
    return fit();
  }

  // ---- the chart: tap for a marker's details, full size --------------------
  function markerText(target) {
    const g = target && target.closest ? target.closest('g[data-element]') : null;
    const t = g && g.querySelector('title');
    return t ? t.textContent : '';
  }

  function listenChart() {
    const chart = $('chart');
    const info = (e) => { const t = markerText(e.target); if (t) $('marker-info').textContent = t; return t; };
    chart.addEventListener('mouseover', info);
    chart.addEventListener('click', (e) => { if (!info(e)) openChart(); });
    chart.addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); openChart(); } });
    $('chart-full-box').addEventListener('click', info);
    $('chart-close').addEventListener('click', closeChart);
    document.addEventListener('keydown', (e) => { if (e.key === 'Escape' && !$('chart-full').hidden) closeChart(); });
  }

  // The chart at its own size in a box of the whole window, to zoom and pan.
  function openChart() {
    const svg = $('chart').querySelector('svg');
    if (!svg) return;
    const box = $('chart-full-box');
    box.textContent = '';
    box.appendChild(svg.cloneNode(true));
    $('chart-full').hidden = false;
    $('chart-close').focus();
  }

  function closeChart() {
    $('chart-full').hidden = true;
    $('chart-full-box').textContent = '';
    $('chart').focus({preventScroll: true});
  }

  // ---- messages ---------------------------------------------------------
  function showMessage(text, info) {
    const m = $('message');
    m.textContent = text;
    m.className = 'message' + (info ? ' info' : '');
    m.hidden = false;
  }
  // Hidden and emptied: a choice it offered is gone with it.
  function hideMessage() {
    $('message').hidden = true;
    $('message').textContent = '';
  }

  function showBanner(parts) {
    const b = $('banner');
    b.textContent = '';
    b.append(...parts);
    b.hidden = false;
  }

  // A table from a link: fitted at once, and the user's own table, when one
  // is stored and differs, offered back. found: elemfitStore.linkedBytes's.
  function openLinked(found) {
    if (found.error) {
      showMessage(`The link does not carry a table the page can open: ${found.error}. Your own table is as it was.`);
      return;
    }
    const before = state.model;
    showModel(found.model);
    if (!loadBytes(found.bytes, LINK_NAME, 'The link\'s table', true)) { showModel(before); return; }
    const own = elemfitStore.readOwn();
    const ownBytes = own && own.table ? storedBytes(own.table) : null;
    if (!ownBytes || elemfitStore.sameBytes(ownBytes, found.bytes)) {
      $('banner').hidden = true;
      return;
    }
    const back = document.createElement('button');
    back.type = 'button';
    back.id = 'restore-own';
    back.textContent = 'Bring back my table';
    back.addEventListener('click', () => {
      const kept = elemfitStore.readOwn();
      state.linked = false;
      elemfitStore.dropLink();
      $('banner').hidden = true;
      showModel(elemfitStore.readModel(false));
      setTable(kept && kept.table ? kept.table : {rows: [], file: null, fileName: ''});
      renderRows();
      clearResults();
      showMessage('Your own table is back. Press Fit to fit it.', true);
    });
    const go = document.createElement('a');
    go.href = '#h-results';
    go.textContent = 'its result';
    showBanner(['This page opened a table from a link and fitted it (see ', go, '). Your own table is kept until '
      + 'you change this one: ', back]);
  }

  // A link's address: opened, and taken out of the address bar.
  function openAddress() {
    const found = elemfitStore.linkedBytes(location.hash);
    if (found === undefined) return false;
    history.replaceState(null, '', location.href.replace(/#.*$/, ''));
    hideMessage();
    openLinked(found);
    return true;
  }

  // ---- start ------------------------------------------------------------
  function listen() {
    const body = $('rows-body');
    body.addEventListener('input', (e) => { if (e.target.dataset.row !== undefined) onEdit(e.target); });
    body.addEventListener('keydown', onKey);
    body.addEventListener('focusin', (e) => { if (e.target.select) e.target.select(); });
    $('add-row').addEventListener('click', () => addRow());
    $('remove-row').addEventListener('click', () => undoable('The last row is removed', () => {
      if (state.rows.length <= 1) state.rows = [newRow(0)]; else state.rows.pop();
      leaveLink();
      dropFile();
      renderRows();
      save();
    }));
    $('new-table').addEventListener('click', () => undoable('The table is cleared', () => {
      leaveLink();
      setTable({rows: [], file: null, fileName: ''});
      clearResults();
      renderRows({row: 0, col: 1});
      save();
    }));
    $('try-sample').hidden = typeof window.ELEMFIT_SAMPLE !== 'string';
    $('try-sample').addEventListener('click', () => { hideMessage(); trySample(); });
    $('print').addEventListener('click', () => window.print());
    $('cut-rule').textContent = elemfitCut.PLAIN_RULE;
    $('cut-rule-program').textContent = `elemfit --help: ${elemfitCut.RULE}`;
    $('copy-link').textContent = location.protocol === 'file:' ? 'Copy a link (opens on this computer)' : 'Copy link';
    listenChart();
    $('fit').addEventListener('click', () => { hideMessage(); fit(); });
    listenModel();
    $('cut-form').addEventListener('submit', cut);
    $('copy-link').addEventListener('click', copyLink);
    $('paste-load').addEventListener('click', () => {
      hideMessage();
      const text = $('paste').value;
      if (!text.trim()) { showMessage('The paste field is empty: paste a spreadsheet\'s rows or an ELEMENT.DAT first.'); return; }
      takeBytes(new TextEncoder().encode(text), '', 'The pasted text', null);
    });
    $('paste').addEventListener('paste', (e) => {
      const text = e.clipboardData && e.clipboardData.getData('text/plain');
      if (typeof text !== 'string') return;
      e.preventDefault();
      hideMessage();
      const bytes = new TextEncoder().encode(text);
      if (bytes.length <= MAX_FILE_BYTES) $('paste').value = text;
      takeBytes(bytes, '', 'The pasted text', null);
    });
    $('file-input').addEventListener('change', (e) => { takeFiles(e.target.files, null); e.target.value = ''; });
    let depth = 0;
    const dragged = (on) => document.body.classList.toggle('dragging', on);
    document.addEventListener('dragenter', (e) => { e.preventDefault(); depth++; dragged(true); });
    document.addEventListener('dragleave', () => { if (--depth <= 0) { depth = 0; dragged(false); } });
    document.addEventListener('dragover', (e) => e.preventDefault());
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      depth = 0;
      dragged(false);
      if (e.dataTransfer && e.dataTransfer.files) takeFiles(e.dataTransfer.files, rowOf(e.target));
    });
  }

  function start() {
    listen();
    showModel(elemfitStore.readModel(false));
    const own = elemfitStore.readOwn();
    if (own && own.error) {
      showMessage(`The table kept in this browser could not be read: it ${own.error}. The form starts empty; `
        + 'the kept table is replaced when you enter or load one.');
    }
    setTable(own && own.table ? own.table : {rows: [], file: null, fileName: ''});
    renderRows();
    // The program is unpacked and compiled while the form is in use; Fit
    // pressed before waits for it.
    $('fit-state').textContent = PREPARING;
    elemfitRun.start().then((ok) => {
      if ($('fit-state').textContent !== PREPARING) return;
      $('fit-state').textContent = !ok ? 'The program could not be prepared in this browser: Fit says why.'
        : fitter.busy() ? 'Fitting…' : '';
    });
    // A link in the address; else the link's table this tab showed before a
    // reload, with the offer of the own table again.
    if (!openAddress()) {
      const kept = elemfitStore.readLink();
      if (kept) openLinked({bytes: kept, model: elemfitStore.readModel(true)});
    }
    window.addEventListener('hashchange', openAddress);
  }

  const failed = (what) => showMessage(`Something in the page failed: ${what}. Your rows are kept; reload the page to go on.`);
  window.addEventListener('error', (e) => failed((e && e.message) || e));
  window.addEventListener('unhandledrejection', (e) => failed((e && e.reason && e.reason.message) || e.reason));

  window.elemfitPage = {fit, cut, state, takeFiles, trySample};
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start); else start();
})();
