// What pasted and dropped text is, and the page's rows against the native
// elemfit --import and --resonance: the same bytes, the same figures.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {page, runNative, top} from './load.mjs';

const {elemfitTable: table, elemfitIntake: intake} = page;
const sample = fs.readFileSync(path.join(top, 'examples', 'ELEMENT.DAT'), 'latin1');
const text = (bytes) => new TextDecoder().decode(bytes);
const plain = (x) => JSON.parse(JSON.stringify(x));

// A rod fed at a centre gap: a series resonator's Z (divided by 50 ohms,
// as Touchstone 1.x writes it) around f0, in steps of `step` MHz.
function gapSweep(f0, step = 0.01) {
  let s = '! a rod at its centre gap\n# MHz Z RI R 50\n';
  for (let k = -50; k <= 50; k++) {
    const f = Math.round(f0 / step + k) * step;
    s += `${f.toFixed(3)} ${(73 / 50).toFixed(6)} ${(20000 * (f / f0 - f0 / f) / 50).toFixed(6)}\n`;
  }
  return s;
}

test('the form writes the bytes elemfit --import writes for the same rows', () => {
  const rows = [
    {n: '1', d: '6', l: '955.5', f: '144.1'},
    {n: '2', d: '8.000', l: '950.25', f: '144.300'},
    {n: '3', d: '32.499', l: '999999.999', f: '0.001'},
  ];
  const csv = 'n,d,l,f\n' + rows.map((r) => [r.n, r.d, r.l, r.f].join(',')).join('\n') + '\n';
  const native = runNative({args: ['--import', 'rows.csv'], files: {'rows.csv': csv}});
  assert.equal(native.status, 0, text(native.stderr));
  const form = table.formFile(rows);
  assert.deepEqual(form.errors.length, 0);
  assert.equal(form.text, text(native.files['ELEMENT.DAT']));
  assert.match(form.text, /^ 1     6\.000   955\.500   144\.100\r\n.* 0\r\n$/s);
});

test('pasted text is rows, an ELEMENT.DAT, a sweep, or asked about', () => {
  const cases = [
    ['a spreadsheet\'s copy', 'No\tDia [mm]\tL [mm]\tf [MHz]\n1\t6\t955,5\t144,1\n', 'rows'],
    ['CSV', 'd,l,f\n6,955.5,144.1\n', 'rows'],
    ['semicolons', '6;955,5;144,1\r\n', 'rows'],
    ['the sample ELEMENT.DAT', sample, 'element'],
    ['ELEMENT.DAT in CR LF', table.formFile([{n: '1', d: '6', l: '955.5', f: '144.1'}]).text, 'element'],
    ['Touchstone 1.x', '! NanoVNA\n# MHz S RI R 50\n144 0.1 0.2\n', 'sweep'],
    ['Touchstone 2.0', '[Version] 2.0\n# GHz S MA R 50\n', 'sweep'],
    ['the empty table', ' 0\n', 'element'],
    ['rows separated by blanks', '1 6 955.5 144.1\n2 8 950 144.3\n', 'ask'],
    ['elements out of order', ' 2     6.000   955.500   144.100\n', 'ask'],
    ['a field the loader cannot read', ' 1     6.000   955.5x0   144.100\n', 'ask'],
    ['ten elements', Array.from({length: 10}, (_, i) => `${String(i + 1).padStart(2)}     6.000   955.500   144.100\n`).join(''), 'ask'],
    ['prose', 'my rods, measured Tuesday\n', 'rows'],
  ];
  for (const [what, t, kind] of cases) assert.equal(intake.kind(t), kind, what);
});

test('a dropped sweep gives the row what --resonance prints, and --import the same figure', () => {
  const files = {'rod1.s1p': gapSweep(144.2346), 'coarse.s1p': gapSweep(145.11, 0.05), 'rows.s1p': '6 500 280\n',
                 '-odd.s1p': gapSweep(146.5)};
  const names = Object.keys(files);
  const r = runNative({args: intake.resonanceArgs(names, 'x0'), files});
  assert.equal(r.status, 2);
  const got = plain(intake.resonances(names, text(r.stdout), text(r.stderr)));
  assert.deepEqual(got['rod1.s1p'], {warnings: [], mhz: '144.235', method: 'x0', step: '0.01',
                                     line: 'rod1.s1p: 144.235 MHz by x0, resolution 0.01 MHz'});
  assert.equal(got['coarse.s1p'].mhz, '145.110');
  assert.match(got['coarse.s1p'].warnings[0], /coarser than 0.01 MHz/);
  assert.match(got['rows.s1p'].refused, /option line/);
  assert.equal(got['-odd.s1p'].mhz, '146.500');
  assert.equal(intake.sweepNote('rod1.s1p', got['rod1.s1p']),
               'From rod1.s1p: 144.235 MHz by x0, resolution 0.01 MHz.');

  // The spreadsheet's rows naming the sweep, through --import as the page
  // runs it: the row gets the same 144.235.
  const rows = 'No\tf\td [mm]\tl [mm]\n1\trod1.s1p\t6\t955.5\n';
  const name = intake.rowsName('ELEMENT.DAT', ['rod1.s1p']);
  assert.equal(name, 'rows.txt');
  const imp = runNative({args: intake.importArgs(name, 'x0'), files: {[name]: rows, 'rod1.s1p': files['rod1.s1p']}});
  assert.equal(imp.status, 0, text(imp.stderr));
  assert.equal(text(imp.files['ELEMENT.DAT']),
               table.formFile([{n: '1', d: '6', l: '955.5', f: got['rod1.s1p'].mhz}]).text);
  assert.match(text(imp.stdout), /rod1\.s1p: resonance 144\.235 MHz by x0, resolution 0\.01 MHz/);
});

test('sweeps fill the row dropped on and the next; on the form, the first without a frequency', () => {
  const rows = [{f: '144.1'}, {f: ''}, {f: ' '}];
  assert.deepEqual(plain(intake.sweepRows(rows, 2, 0)), [0, 1]);
  assert.deepEqual(plain(intake.sweepRows(rows, 3, null)), [1, 2, 3]);
  assert.deepEqual(plain(intake.sweepRows([{f: '1'}], 1, null)), [1]);
  assert.deepEqual(plain(intake.importArgs('r.csv', 'dip')), ['--import', 'r.csv', '--method', 'dip']);
  assert.throws(() => intake.resonanceArgs(['a.s1p'], 'peak'));
});
