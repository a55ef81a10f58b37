// The table: ELEMENT.DAT's columns (I2,3F10.3), the field writer that puts
// a typed value into its column or refuses it, and the parser that reads a
// loaded file's lines as the program's loader reads them. No page here:
// every function takes values and returns values (tests/web/unit).
const elemfitTable = (() => {
  'use strict';

  const MAX_FORM_ROWS = 30;
  const MAX_FILE_BYTES = 1 << 20;  // a real ELEMENT.DAT is a few hundred bytes
  const MAX_FIELD_CHARS = 40;      // a form field's text, typed or kept
  const COLS = [
    {key: 'n', name: 'element number', first: 0, width: 2},
    {key: 'd', name: 'diameter', unit: 'mm', first: 2, width: 10},
    {key: 'l', name: 'length', unit: 'mm', first: 12, width: 10},
    {key: 'f', name: 'frequency', unit: 'MHz', first: 22, width: 10},
  ];
  const DECIMALS = 3;

  // Returns {text} for the column, or {error} in words. Nothing is rounded:
  // a value with more decimals than the column keeps is refused.
  function fieldText(col, raw) {
    const v = String(raw).trim();
    if (v === '') return {error: `the ${col.name} is missing`};
    if (col.key === 'n') {
      if (!/^[+-]?\d+$/.test(v)) return {error: 'the element number is a whole number, 1 to 99'};
      const k = Number(v);
      if (k === 0) return {error: 'element number 0 would end the table here; number the elements 1, 2, 3, …'};
      const t = String(k);
      if (t.length > col.width) return {error: 'the element number has two columns: 1 to 99'};
      return {text: t.padStart(col.width)};
    }
    // A decimal comma, as many phones' keypads offer, reads as the point;
    // a comma beside a point, or two, may be a thousands mark and is refused.
    if (/^[^,.]*,[^,.]*$/.test(v)) return fieldText(col, v.replace(',', '.'));
    if (v.includes(',')) return {error: `the ${col.name} has a comma beside a point or another comma: write one decimal mark`};
    const m = /^([+-]?)(\d*)(?:\.(\d*))?$/.exec(v);
    if (!m || (m[2] === '' && (m[3] || '') === '')) {
      if (/^[+-]?(\d+\.?\d*|\.\d+)[eEdD][+-]?\d+$/.test(v)) {
        return {error: `the ${col.name} has an exponent: write the number out, such as 1480.5`};
      }
      return {error: `the ${col.name} is not a number: "${v.slice(0, 20)}"`};
    }
    let frac = m[3] || '';
    if (frac.length > DECIMALS) {
      return {error: `the ${col.name} has ${frac.length} decimals; its column keeps three (F10.3), `
        + `so ${v} cannot be written without rounding it: enter at most three decimals`};
    }
    const whole = m[2].replace(/^0+(?=\d)/, '') || '0';
    frac = frac.padEnd(DECIMALS, '0');
    const sign = m[1] === '-' && /[1-9]/.test(whole + frac) ? '-' : '';
    const text = sign + whole + '.' + frac;
    if (text.length > col.width) {
      return {error: `the ${col.name} is too wide for its 10 columns (at most ${sign ? '-99999.999' : '999999.999'})`};
    }
    return {text: text.padStart(col.width)};
  }

  function rowHasData(r) { return Boolean(r.d.trim() || r.l.trim() || r.f.trim()); }

  // The file the form's rows write: each row with data in the columns, then
  // the line " 0" that ends the table, each record ending in CR LF as
  // elemfit --import writes them; rows with a refused value are left out
  // and listed in errors ({row, list: [{col, text}]}).
  function formFile(rows) {
    const lines = [];
    const errors = [];
    rows.forEach((r, i) => {
      if (!rowHasData(r)) return;
      let line = '';
      const rowErr = [];
      for (const c of COLS) {
        const x = fieldText(c, r[c.key]);
        if (x.error) rowErr.push({col: c.key, text: x.error}); else line += x.text;
      }
      if (rowErr.length) errors.push({row: i, list: rowErr}); else lines.push(line + '\r\n');
    });
    return {text: lines.join('') + ' 0\r\n', errors, count: lines.length};
  }

  // The value of an F10.3 field as the loader reads it: blanks ignored, the
  // last three digits the decimals when there is no point, an exponent with
  // a letter or a sign alone; null for a field it cannot read.
  function fieldValue(field) {
    const s = field.replace(/ /g, '');
    if (s === '') return 0;
    const m = /^([+-]?)(\d*)(?:\.(\d*))?(?:(?:[EeDdQq]([+-]?)|([+-]))(\d+))?$/.exec(s);
    if (!m || (m[2] + (m[3] || '')) === '') return null;
    const point = m[3] !== undefined;
    const digits = m[2] + (m[3] || '');
    const frac = point ? (m[3] || '').length : DECIMALS;
    const sign = m[4] || m[5] || '';
    const expo = m[6] === undefined ? 0 : Number(sign + m[6]);
    const v = Number(`${m[1]}${digits || '0'}e${expo - frac}`);
    return Number.isFinite(v) ? v : null;
  }

  // The text a loaded field shows in the form: as written, unless the
  // loader reads it as another number (an implied point, an exponent with
  // a sign alone, blanks inside), then that number.
  function shownText(field) {
    const t = field.trim();
    const v = fieldValue(field);
    if (v === null || t === '' || Number(t) === v) return t;
    return String(v);
  }

  // Bytes as one character per byte.
  function latin1(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return s;
  }

  function looksBinary(bytes) {
    const n = Math.min(bytes.length, 65536);
    let odd = 0;
    for (let i = 0; i < n; i++) {
      const b = bytes[i];
      if (b === 0) return true;
      if (b < 32 && b !== 9 && b !== 10 && b !== 13 && b !== 26 && b !== 12) odd++;
    }
    if (odd > n / 20) return true;
    try {
      new TextDecoder('utf-8', {fatal: true}).decode(bytes.subarray(0, n));
    } catch {
      // Latin-1 text passes: only a file mostly of high bytes is refused.
      let high = 0;
      for (let j = 0; j < n; j++) if (bytes[j] > 127) high++;
      if (high > n / 10) return true;
    }
    return false;
  }

  function sizeText(n) {
    if (n >= 1048576) return (n / 1048576).toFixed(1) + ' MB';
    return n >= 1024 ? (n / 1024).toFixed(1) + ' KB' : n + ' bytes';
  }

  // The lines of a loaded file that hold values, as form rows
  // ({n, d, l, f, line}: the fields as the loader reads them, and the line's
  // number from 1). Blank lines and lines with element number 0 or blank
  // are skipped, and what follows a Ctrl-Z; more is true when rows past MAX_FORM_ROWS were left
  // out. Which of them the program read, its notes say (unreadNotes).
  function parseFile(bytes) {
    const lines = latin1(bytes).split('\n');
    const rows = [];
    let ctrlZ = false;
    let more = false;
    for (let i = 0; i < lines.length && !ctrlZ; i++) {
      let line = lines[i].replace(/\r$/, '');
      const z = line.indexOf('\x1a');
      if (z >= 0) { line = line.slice(0, z); ctrlZ = true; }
      if (!line.trim()) continue;
      // A terminating line: element number 0 or blank, whatever follows.
      if (/^ *(?:[+-]?0+ *)?$/.test(line.slice(0, 2))) continue;
      if (rows.length >= MAX_FORM_ROWS) { more = true; break; }
      // A line cut at a Ctrl-Z is read up to the mark.
      const row = {line: i + 1, beforeCtrlZ: ctrlZ};
      for (const c of COLS) {
        const field = line.slice(c.first, c.first + c.width);
        row[c.key] = c.key === 'n' ? field.trim() : shownText(field);
      }
      rows.push(row);
    }
    return {rows, more};
  }

  function escapeRegExp(s) { return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'); }

  // The loader's notes that name a line of ELEMENT.DAT mark that row (but
  // the text before a Ctrl-Z on it) and the rows after it as not read: {rowIndex: {unread: true, text}}.
  // noteHead is the contract's start of such a note, up to the number. A
  // line the form does not show (a blank line, element number 0) has no row
  // to carry its note: the rows after it then carry the note's own words.
  function unreadNotes(rows, stderr, noteHead) {
    const notes = {};
    const re = new RegExp(escapeRegExp(noteHead) + '(\\d+): ([^\\n]*)', 'g');
    for (const m of stderr.matchAll(re)) {
      const at = Number(m[1]);
      const text = m[0].trim();
      const shown = rows.some((r) => r.line === at && !r.beforeCtrlZ);
      const after = shown
        ? `Not read: the table ends at line ${at} (see the note there).`
        : `Not read: the table ends at line ${at} of the file, a line the form does not show: ${m[2].trim()}`;
      rows.forEach((r, i) => {
        if (!r.line) return;
        if (r.line === at && !r.beforeCtrlZ) notes[i] = {unread: true, text};
        else if (r.line > at && !notes[i]) notes[i] = {unread: true, text: after};
      });
    }
    return notes;
  }

  // Why bytes are no ELEMENT.DAT to load (a sentence's end, after what
  // names them), or '' when they may be one.
  function refusal(bytes) {
    if (bytes.length > MAX_FILE_BYTES) {
      return `holds ${sizeText(bytes.length)}; an ELEMENT.DAT of nine elements is about 300 bytes, so this is not one`;
    }
    if (looksBinary(bytes)) return `is not text (${sizeText(bytes.length)}, with control or NUL bytes): not an ELEMENT.DAT`;
    return '';
  }

  return {MAX_FORM_ROWS, MAX_FILE_BYTES, MAX_FIELD_CHARS, COLS, refusal, fieldText, fieldValue, rowHasData, formFile, latin1, looksBinary, sizeText,
          parseFile, unreadNotes};
})();
