// The store: the table kept in the browser's local storage between visits,
// and the link that carries a table in the page's address (#t= and the
// file's bytes in base64url).
const elemfitStore = (() => {
  'use strict';

  const STORE_KEY = 'elemfit.table';
  const OWN_KEY = 'elemfit.own-table';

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

  function decode(raw) {
    const data = JSON.parse(raw);
    return {
      rows: (data.rows || []).map((a) => ({n: String(a[0] || ''), d: String(a[1] || ''), l: String(a[2] || ''),
                                           f: String(a[3] || ''), line: a[4] || 0})),
      file: data.file ? fromBase64url(data.file) : null,
      fileName: data.fileName || '',
    };
  }

  // Keeps the table; throws when the browser will not keep it.
  function save(table, key = STORE_KEY) { localStorage.setItem(key, encode(table)); }

  // The table kept under key, or null.
  function read(key = STORE_KEY) {
    try {
      const raw = localStorage.getItem(key);
      return raw ? decode(raw) : null;
    } catch {
      return null;
    }
  }

  // Keeps the user's own table aside while a linked one is shown.
  function keepOwn() {
    try { localStorage.setItem(OWN_KEY, localStorage.getItem(STORE_KEY)); } catch { /* kept in memory by the page */ }
  }
  function takeOwn() {
    const t = read(OWN_KEY);
    try { localStorage.removeItem(OWN_KEY); } catch { /* nothing to remove */ }
    return t;
  }

  function linkFor(href, bytes) { return href.replace(/#.*$/, '') + '#t=' + toBase64url(bytes); }

  // The bytes a link's address carries; undefined without a table in it,
  // null for a damaged one.
  function linkedBytes(hash) {
    const m = /^#t=([A-Za-z0-9_-]*)$/.exec(hash);
    if (!m) return undefined;
    try { return fromBase64url(m[1]); } catch { return null; }
  }

  return {toBase64url, fromBase64url, sameBytes, save, read, keepOwn, takeOwn, linkFor, linkedBytes};
})();
