// The store: the user's own table, kept in the browser's local storage
// between visits; the table of a link shown in this tab, unedited, kept in
// its session storage (so a reload shows it again with the offer of the own
// table); the model chosen for Fit, kept beside each; and the link that
// carries a table in the page's address (#t= and the file's bytes in
// base64url, &m= and the model unless it is the default). What is read
// back is checked as strictly as a loaded file: the same size and text
// checks, at most the form's rows, a model only by the contract's names.
const elemfitStore = (() => {
  'use strict';

  const {MAX_FORM_ROWS, MAX_FILE_BYTES, MAX_FIELD_CHARS} = elemfitTable;
  const OWN_KEY = 'elemfit.table';
  // Where the page kept the own table aside while a link's table was
  // stored in OWN_KEY (earlier versions); read once and moved back.
  const ASIDE_KEY = 'elemfit.own-table';
  const LINK_KEY = 'elemfit.link';
  const OWN_MODEL_KEY = 'elemfit.model';
  const LINK_MODEL_KEY = 'elemfit.link-model';
  // The models by the names --model takes; the first is the default.
  const MODELS = ELEMFIT_CONTRACT.models;
  const DEFAULT_MODEL = MODELS[0];
  // A stored table's text: the file in base64url and its rows, with room.
  const MAX_STORED_CHARS = 2 * MAX_FILE_BYTES + 65536;
  const MAX_NAME_CHARS = 255;

  function toBase64url(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64url(text) {
    const s = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    const out = new Uint8Array(s.length);
    for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
    return out;
  }

  // {bytes} from base64url text, or {error} in words (what follows "it").
  function bytesOf(text) {
    const body = text.replace(/={1,2}$/, '');
    const bad = /[^A-Za-z0-9_-]/.exec(body);
    if (bad) return {error: `has "${bad[0]}" at character ${bad.index + 1}, which base64url does not use`};
    if (!body) return {error: 'is empty'};
    if (body.length > Math.ceil(MAX_FILE_BYTES * 4 / 3) + 4) return {error: 'is longer than any ELEMENT.DAT'};
    if (body.length % 4 === 1) return {error: 'is cut short'};
    let bytes;
    try { bytes = fromBase64url(body); } catch { return {error: 'cannot be decoded'}; }
    const why = elemfitTable.refusal(bytes);
    return why ? {error: 'carries a file that ' + why} : {bytes};
  }

  function sameBytes(a, b) {
    if (!a || !b || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // The stored form of a table: {rows, file, fileName}.
  function encode(table) {
    return JSON.stringify({
      rows: table.rows.map((r) => [r.n, r.d, r.l, r.f, r.line || 0]),
      file: table.file ? toBase64url(table.file) : null,
      fileName: table.fileName,
    });
  }

  // {table} from a stored text, or {error} in words (what follows "it").
  // A table with a file takes its rows from the file, as a load does.
  function decode(raw) {
    if (typeof raw !== 'string' || raw.length > MAX_STORED_CHARS) return {error: 'is larger than any table the page keeps'};
    let data;
    try { data = JSON.parse(raw); } catch { data = null; }
    if (!data || typeof data !== 'object' || Array.isArray(data)) return {error: 'is not in the page\'s form'};
    const fileName = typeof data.fileName === 'string' ? data.fileName.slice(0, MAX_NAME_CHARS) : '';
    if (data.file !== null && data.file !== undefined) {
      if (typeof data.file !== 'string') return {error: 'is not in the page\'s form'};
      const b = bytesOf(data.file);
      if (b.error) return {error: 'holds a file that ' + b.error.replace(/^carries a file that /, '')};
      return {table: {rows: elemfitTable.parseFile(b.bytes).rows, file: b.bytes, fileName}};
    }
    const rows = data.rows === undefined ? [] : data.rows;
    if (!Array.isArray(rows)) return {error: 'is not in the page\'s form'};
    if (rows.length > MAX_FORM_ROWS) return {error: `holds ${rows.length} rows; the form holds at most ${MAX_FORM_ROWS}`};
    const field = (x) => (typeof x === 'string' || typeof x === 'number' ? String(x).slice(0, MAX_FIELD_CHARS) : '');
    const table = {rows: [], file: null, fileName};
    for (const a of rows) {
      if (!Array.isArray(a)) return {error: 'is not in the page\'s form'};
      table.rows.push({n: field(a[0]), d: field(a[1]), l: field(a[2]), f: field(a[3]),
                       line: Number.isInteger(a[4]) && a[4] > 0 ? a[4] : 0});
    }
    return {table};
  }

  // Keeps the user's own table; throws when the browser will not keep it.
  function saveOwn(table) { localStorage.setItem(OWN_KEY, encode(table)); }

  // The user's own table: {table}, {error} (kept, but not readable), or
  // null when there is none.
  function readOwn() {
    try {
      const aside = localStorage.getItem(ASIDE_KEY);
      if (aside !== null) {
        localStorage.setItem(OWN_KEY, aside);
        localStorage.removeItem(ASIDE_KEY);
      }
      const raw = localStorage.getItem(OWN_KEY);
      return raw === null ? null : decode(raw);
    } catch {
      return null;
    }
  }

  // The link's table shown in this tab, unedited, and its model: kept for
  // a reload.
  function saveLink(bytes, model = DEFAULT_MODEL) {
    try {
      sessionStorage.setItem(LINK_KEY, toBase64url(bytes));
      sessionStorage.setItem(LINK_MODEL_KEY, model);
    } catch { /* a reload then shows the own table */ }
  }
  function readLink() {
    try {
      const raw = sessionStorage.getItem(LINK_KEY);
      const b = raw === null ? null : bytesOf(raw);
      return b && b.bytes ? b.bytes : null;
    } catch {
      return null;
    }
  }
  function dropLink() {
    try {
      sessionStorage.removeItem(LINK_KEY);
      sessionStorage.removeItem(LINK_MODEL_KEY);
    } catch { /* nothing kept */ }
  }

  // The own model (linked false) or the link's; one the page does not
  // know reads as the default.
  const modelPlace = (linked) => (linked ? [sessionStorage, LINK_MODEL_KEY] : [localStorage, OWN_MODEL_KEY]);
  function saveModel(model, linked) {
    try { const [s, k] = modelPlace(linked); s.setItem(k, model); } catch { /* the default next time */ }
  }
  function readModel(linked) {
    try {
      const [s, k] = modelPlace(linked);
      const m = s.getItem(k);
      return MODELS.includes(m) ? m : DEFAULT_MODEL;
    } catch {
      return DEFAULT_MODEL;
    }
  }

  // The page's address with the table (and a model but the default) in
  // it; the address's query (a test's hook, anything else) is not carried.
  function linkFor(href, bytes, model = DEFAULT_MODEL) {
    return href.replace(/[?#].*$/, '') + '#t=' + toBase64url(bytes)
      + (model === DEFAULT_MODEL ? '' : '&m=' + model);
  }

  // What a link's address carries: undefined without a table in it,
  // {bytes, model}, or {error} in words for one the page refuses.
  function linkedBytes(hash) {
    if (!hash.startsWith('#t=')) return undefined;
    const parts = hash.slice(1).split('&');
    const b = bytesOf(parts[0].slice(2));
    if (b.error) return {error: 'its #t= part ' + b.error};
    let model = DEFAULT_MODEL;
    for (const part of parts.slice(1)) {
      const m = /^m=(.*)$/.exec(part);
      if (!m) return {error: `it has a part "${part.slice(0, 40)}" the page does not read (only t= and m=)`};
      if (!MODELS.includes(m[1])) {
        return {error: `its m= part names "${m[1].slice(0, 40)}", not a model the page has (${MODELS.join(' or ')})`};
      }
      model = m[1];
    }
    return {bytes: b.bytes, model};
  }

  return {MODELS, DEFAULT_MODEL, toBase64url, fromBase64url, sameBytes, encode, decode, saveOwn, readOwn, saveLink,
          readLink, dropLink, saveModel, readModel, linkFor, linkedBytes};
})();
