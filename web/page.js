// The page's wiring: the form of rows, paste, open and drop, the buttons,
// and what each run shows. The table, the store, the run, the results and
// the cut are their own files (table.js, store.js, run.js, results.js,
// cut.js); tools/web-page puts them all into one index.html.
(() => {
  'use strict';

  const {COLS, MAX_FORM_ROWS, MAX_FILE_BYTES, MAX_FIELD_CHARS} = elemfitTable;
  const LINK_NAME = '\u0000link';  // the name of a table that came with the page's address
  const $ = (id) => document.getElementById(id);

  // rows: [{n, d, l, f, line}] as typed (line: the row's line in a loaded file)
  // file: the loaded file's bytes, used by Fit until a row is edited
  // linked: the table is a link's, unedited; the own table stays as stored
  const state = {rows: [], file: null, fileName: '', notes: {}, last: null, lastBytes: null, enterCol: null,
                 linked: false};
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
  }

  // The user changes the table shown: from now on it is the own table.
  function leaveLink() {
    if (!state.linked) return;
    state.linked = false;
    elemfitStore.dropLink();
    $('banner').hidden = true;
  }

  // No result is shown for a table other than the one it came from.
  function clearResults() {
    $('results').hidden = true;
    state.last = null;
    state.lastBytes = null;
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
    $('stale').hidden = !state.last || elemfitStore.sameBytes(state.lastBytes, cur.bytes);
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
      $('file-view').textContent = new TextDecoder().decode(cur.bytes);
    }
  }

  function onEdit(input) {
    const i = Number(input.dataset.row);
    const col = Number(input.dataset.col);
    const c = COLS[col];
    state.rows[i][c.key] = input.value;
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
      elemfitStore.saveLink(bytes);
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

  function loadBlob(file) {
    if (!file) return;
    if (file.size > MAX_FILE_BYTES) { loadBytes({length: file.size}, file.name, 'The file'); return; }
    file.arrayBuffer().then((buf) => {
      hideMessage();
      loadBytes(new Uint8Array(buf), file.name, 'The file');
    }, (e) => showMessage('The file could not be read: ' + ((e && e.message) || e)));
  }

  // ---- Fit --------------------------------------------------------------
  // One fit at a time; a load during a run is fitted when the run ends, and
  // a result shows only under the table it was fitted on.
  const fitter = elemfitFitting.create((bytes) => elemfitRun.run([], {'ELEMENT.DAT': new Uint8Array(bytes)}),
                                       () => currentFile().bytes);

  function fit() {
    const cur = currentFile();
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
    $('fit-state').textContent = 'Fitting…';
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
      const pasted = Boolean(state.file);
      button.disabled = false;
      state.last = r;
      state.lastBytes = got.bytes;
      const report = elemfitResults.parseJson(r.files['FIT.JSON']);
      const stderr = elemfitResults.text(r.stderr);
      state.notes = pasted ? elemfitTable.unreadNotes(state.rows, stderr, ELEMFIT_CONTRACT.notes.elementLine) : {};
      Object.assign(state.notes, elemfitResults.suspectNotes(state.rows, report, state.notes));
      updateRowNotes();
      $('results').hidden = false;
      elemfitResults.showVerdict($('verdict'), r, report);
      elemfitResults.showChart($('chart'), r.files['FIT.SVG']);
      $('stdout').textContent = elemfitResults.text(r.stdout).replace(/\r/g, '');
      $('stderr').textContent = stderr;
      elemfitResults.showDownloads($('downloads'), r, showMessage);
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
      out.hidden = true;
      return null;
    };
    const why = elemfitCut.refusal(state.last, state.lastBytes, currentFile().bytes);
    if (why) return Promise.resolve(refuse(why));
    $('cut-state').textContent = 'Computing…';
    const fitted = state.lastBytes;
    return elemfitRun.run(['--cut', $('cut-f').value, $('cut-d').value], elemfitCut.files(state.last)).then((r) => {
      document.body.dataset.cutDone = String(++cuts);
      const still = elemfitCut.refusal(state.last, fitted, currentFile().bytes);
      if (still) return refuse(still);
      const w = elemfitResults.statusWords(r, 'cut');
      const stdout = elemfitResults.text(r.stdout);
      $('cut-state').textContent = w.head + (w.more ? ' ' + w.more : '');
      out.hidden = false;
      out.textContent = elemfitResults.text(r.stderr) + stdout;
      const words = $('cut-words');
      words.textContent = '';
      for (const s of elemfitCut.sentences(stdout, elemfitResults.text(r.stderr))) {
        const p = document.createElement('p');
        p.textContent = s;
        words.appendChild(p);
      }
      return r;
    });
  }

  // ---- link -------------------------------------------------------------
  function copyLink() {
    const link = elemfitStore.linkFor(location.href, currentFile().bytes);
    $('link-box').hidden = false;
    const field = $('link');
    field.value = link;
    field.focus();
    field.select();
    const done = () => { $('fit-state').textContent = 'The link is copied; it carries the table itself.'; };
    const manual = () => { $('fit-state').textContent = 'Copy the link from the field (Ctrl+C): it is selected.'; };
    try {
      if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(link).then(done, manual);
      else manual();
    } catch {
      manual();
    }
  }

  // ---- messages ---------------------------------------------------------
  function showMessage(text, info) {
    const m = $('message');
    m.textContent = text;
    m.className = 'message' + (info ? ' info' : '');
    m.hidden = false;
  }
  function hideMessage() { $('message').hidden = true; }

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
    if (!loadBytes(found.bytes, LINK_NAME, 'The link\'s table', true)) return;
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
      leaveLink();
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
    $('remove-row').addEventListener('click', () => {
      if (state.rows.length <= 1) state.rows = [newRow(0)]; else state.rows.pop();
      leaveLink();
      dropFile();
      renderRows();
      save();
    });
    $('new-table').addEventListener('click', () => {
      if (!confirm('Clear every row and start a new table? The rows cannot be brought back.')) return;
      leaveLink();
      setTable({rows: [], file: null, fileName: ''});
      clearResults();
      renderRows({row: 0, col: 1});
      save();
    });
    $('fit').addEventListener('click', () => { hideMessage(); fit(); });
    $('cut-form').addEventListener('submit', cut);
    $('copy-link').addEventListener('click', copyLink);
    $('paste-load').addEventListener('click', () => {
      hideMessage();
      const text = $('paste').value;
      if (!text.trim()) { showMessage('The paste field is empty: paste the text of an ELEMENT.DAT first.'); return; }
      loadBytes(new TextEncoder().encode(text), '', 'The pasted text');
    });
    $('paste').addEventListener('paste', (e) => {
      const text = e.clipboardData && e.clipboardData.getData('text/plain');
      if (typeof text !== 'string') return;
      e.preventDefault();
      hideMessage();
      const bytes = new TextEncoder().encode(text);
      if (bytes.length <= MAX_FILE_BYTES) $('paste').value = text;
      loadBytes(bytes, '', 'The pasted text');
    });
    $('file-input').addEventListener('change', (e) => { loadBlob(e.target.files[0]); e.target.value = ''; });
    let depth = 0;
    const dragged = (on) => document.body.classList.toggle('dragging', on);
    document.addEventListener('dragenter', (e) => { e.preventDefault(); depth++; dragged(true); });
    document.addEventListener('dragleave', () => { if (--depth <= 0) { depth = 0; dragged(false); } });
    document.addEventListener('dragover', (e) => e.preventDefault());
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      depth = 0;
      dragged(false);
      const f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
      if (f) loadBlob(f);
    });
  }

  function start() {
    listen();
    const own = elemfitStore.readOwn();
    if (own && own.error) {
      showMessage(`The table kept in this browser could not be read: it ${own.error}. The form starts empty; `
        + 'the kept table is replaced when you enter or load one.');
    }
    setTable(own && own.table ? own.table : {rows: [], file: null, fileName: ''});
    renderRows();
    elemfitRun.startWorker();
    // A link in the address; else the link's table this tab showed before a
    // reload, with the offer of the own table again.
    if (!openAddress()) {
      const kept = elemfitStore.readLink();
      if (kept) openLinked({bytes: kept});
    }
    window.addEventListener('hashchange', openAddress);
  }

  const failed = (what) => showMessage(`Something in the page failed: ${what}. Your rows are kept; reload the page to go on.`);
  window.addEventListener('error', (e) => failed((e && e.message) || e));
  window.addEventListener('unhandledrejection', (e) => failed((e && e.reason && e.reason.message) || e.reason));

  window.elemfitPage = {fit, cut, state};
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start); else start();
})();
