// The store and the link: what is kept, what is read back, what a #t=
// fragment carries.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {contract, localStorage, page, sessionStorage, top} from './load.mjs';

const {elemfitStore: store} = page;
const sample = new Uint8Array(fs.readFileSync(path.join(top, 'examples', 'ELEMENT.DAT')));
const b64 = (bytes) => Buffer.from(bytes).toString('base64url');
const binary = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 0, 0, 13, 1, 2, 3, 0, 255, 254]);

test('the own table in local storage, a link\'s table in the tab\'s session storage', () => {
  localStorage.clear();
  sessionStorage.clear();
  assert.equal(store.readOwn(), null);
  const own = {rows: [{n: '1', d: '6', l: '1480', f: '94.606', line: 0}], file: null, fileName: ''};
  store.saveOwn(own);
  assert.deepEqual(JSON.parse(JSON.stringify(store.readOwn().table)), own);
  store.saveLink(sample);
  assert.deepEqual([...store.readLink()], [...sample]);
  assert.deepEqual(JSON.parse(JSON.stringify(store.readOwn().table)), own, 'a link\'s table is not the own table');
  store.dropLink();
  assert.equal(store.readLink(), null);

  // An earlier page kept the own table aside while a link's table was
  // stored as the table: the own table comes back.
  localStorage.setItem('elemfit.table', store.encode({rows: [], file: sample, fileName: '\u0000link'}));
  localStorage.setItem('elemfit.own-table', store.encode(own));
  assert.deepEqual(JSON.parse(JSON.stringify(store.readOwn().table)), own);
  assert.equal(localStorage.getItem('elemfit.own-table'), null);
  localStorage.clear();
});

test('what is read from storage is checked as strictly as a loaded file', () => {
  const row = ['1', '6', '1480', '94.606', 1];
  const cases = [
    ['20,000 rows', JSON.stringify({rows: Array(20000).fill(row), file: null}), /holds 20000 rows; the form holds at most 30/],
    ['a binary file', JSON.stringify({rows: [], file: b64(binary)}), /not text/],
    ['a file too large', JSON.stringify({rows: [], file: b64(new Uint8Array((1 << 20) + 1).fill(32))}), /larger|longer|MB/],
    ['a file with foreign characters', JSON.stringify({rows: [], file: 'ab/c+'}), /"\/" at character 3/],
    ['not JSON', '{rows', /not in the page's form/],
    ['an array', '[]', /not in the page's form/],
    ['rows not a list', '{"rows": 5}', /not in the page's form/],
    ['a row not a list', '{"rows": [5]}', /not in the page's form/],
    ['a text larger than any table', 'x'.repeat(3 << 20), /larger than any table/],
  ];
  for (const [what, raw, want] of cases) {
    const t0 = Date.now();
    const got = store.decode(raw);
    assert.ok(Date.now() - t0 < 500, `${what}: ${Date.now() - t0} ms`);
    assert.equal(got.table, undefined, what);
    assert.match(got.error, want, what);
  }
  // A file's rows are the file's, not what was stored beside it; fields
  // are cut to the form's width, and a line number is a whole number.
  const withFile = store.decode(JSON.stringify({rows: Array(25).fill(['9', 'x', 'y', 'z', 3]), file: b64(sample),
                                                fileName: 'E.DAT'}));
  assert.deepEqual([...withFile.table.rows.map((r) => r.n)], ['1', '2', '3', '4', '5', '6', '7', '8', '9']);
  assert.deepEqual([...withFile.table.file], [...sample]);
  const odd = store.decode(JSON.stringify({rows: [['1', '7'.repeat(100), {}, null, 'x']], fileName: 7}));
  assert.deepEqual(JSON.parse(JSON.stringify(odd.table)),
                   {rows: [{n: '1', d: '7'.repeat(40), l: '', f: '', line: 0}], file: null, fileName: ''});
});

test('what a link\'s #t= fragment carries', () => {
  const cases = [
    ['', undefined],
    ['#results', undefined],
    ['#t=' + b64(sample), sample],
    ['#t=' + b64(sample.subarray(0, 34)) + '==', sample.subarray(0, 34)],
    ['#t=' + Buffer.from(sample).toString('base64'), sample],
    ['#t=ab+cd', /"\+" at character 3, which base64url does not use/],
    ['#t=ab%20cd', /"%" at character 3/],
    ['#t=abc.', /"\." at character 4/],
    ['#t=', /is empty/],
    ['#t=abcde', /cut short/],
    ['#t=' + b64(binary), /not text/],
    // The model: m= after the table, the default without it.
    ['#t=' + b64(sample) + '&m=rod', sample, 'rod'],
    ['#t=' + b64(sample) + '&m=empirical', sample, 'empirical'],
    ['#m=rod', undefined],
    ['#t=' + b64(sample) + '&m=', /m= part names "", not a model the page has \(empirical or rod\)/],
    ['#t=' + b64(sample) + '&m=Rod', /names "Rod"/],
    ['#t=' + b64(sample) + '&x=1', /a part "x=1" the page does not read/],
    ['#t=' + b64(sample) + '&m=rod&', /a part "" the page does not read/],
    ['#t=ab+cd&m=rod', /"\+" at character 3/],
  ];
  for (const [hash, want, model = 'empirical'] of cases) {
    const got = store.linkedBytes(hash);
    if (want === undefined) assert.equal(got, undefined, hash);
    else if (want instanceof RegExp) assert.match(got.error || '', want, hash);
    else {
      assert.deepEqual(got.bytes ? [...got.bytes] : got, [...want], hash);
      assert.equal(got.model, model, hash);
    }
  }
});

test('the model: kept beside the own table and the link\'s, written into a link only when not the default', () => {
  localStorage.clear();
  sessionStorage.clear();
  assert.deepEqual([...store.MODELS], [...contract.models]);
  assert.equal(store.DEFAULT_MODEL, contract.models[0]);
  assert.equal(store.readModel(false), 'empirical', 'nothing kept: the default');
  store.saveModel('rod', false);
  assert.equal(store.readModel(false), 'rod');
  // A link's model is the tab's, and leaves the own one as it is.
  store.saveLink(sample, 'empirical');
  assert.equal(store.readModel(true), 'empirical');
  store.saveModel('rod', true);
  assert.equal(store.readModel(true), 'rod');
  store.saveModel('empirical', true);
  assert.equal(store.readModel(false), 'rod');
  store.dropLink();
  assert.equal(sessionStorage.getItem('elemfit.link-model'), null);
  // A name the page does not know is read as the default.
  localStorage.setItem('elemfit.model', 'nec');
  assert.equal(store.readModel(false), 'empirical');
  const href = 'file:///a/index.html?timeout=1#t=QQ&m=rod';
  assert.equal(store.linkFor(href, sample, 'rod'), 'file:///a/index.html#t=' + b64(sample) + '&m=rod');
  assert.equal(store.linkFor(href, sample, 'empirical'), 'file:///a/index.html#t=' + b64(sample));
  for (const model of contract.models) {
    const link = store.linkFor(href, sample, model);
    const got = store.linkedBytes(link.slice(link.indexOf('#')));
    assert.deepEqual([[...got.bytes], got.model], [[...sample], model]);
  }
  localStorage.clear();
});

test('a link carries the table and nothing of the address\'s query', () => {
  for (const href of ['file:///a/index.html', 'file:///a/index.html?timeout=1', 'file:///a/index.html?timeout=1#t=QQ',
                      'https://h/p/?x=1&timeout=5#h-results']) {
    const link = store.linkFor(href, sample);
    assert.equal(link, href.replace(/[?#].*$/, '') + '#t=' + b64(sample), href);
    assert.deepEqual([...store.linkedBytes(link.slice(link.indexOf('#'))).bytes], [...sample]);
  }
});
