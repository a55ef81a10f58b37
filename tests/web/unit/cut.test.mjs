// The cut on the page: the cut without the suspects first, the targets of
// a cut list, the list and the fit's rows as CSV.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {contract, page, runNative, top} from './load.mjs';

const {elemfitResults: results, elemfitCut: cut} = page;
const sample = fs.readFileSync(path.join(top, 'examples', 'ELEMENT.DAT'));
const text = (bytes) => new TextDecoder().decode(bytes);
const plain = (x) => JSON.parse(JSON.stringify(x));

// --cut's output as the program gives it with suspects in the fit: the
// table, a blank line, "# without elements ...", the table of the fit
// without them. Written here from the contract's columns, with a trim rate
// where the contract names one, so that the page is checked whether or not
// the program gives that table.
test('the cut without the suspects comes first, the cut with all elements marked below', () => {
  const cols = contract.cutColumns;
  const line = (v) => v.slice(0, cols.length).join(' ') + '\n';
  const trim = cols.length > 5 ? ['133.2'] : [];
  const all = ['145.000', '8.000', '935.88', '914.76', '957.59', ...trim];
  const without = ['145.000', '8.000', '939.15', '938.01', '940.30', ...trim];
  const stdout = cols.join(' ') + '\n' + line(all) + '\n# without elements 5\n' + cols.join(' ') + '\n' + line(without);
  const shown = cut.advise(stdout, '');
  assert.deepEqual(plain(shown.map((s) => s.kind)), ['without', 'fix', 'all']);
  assert.match(shown[0].text, /^145\.000 MHz on 8\.000 mm: without element 5, cut to 940\.30 mm, measure/);
  if (trim.length) assert.match(shown[0].text, /each millimetre you take off raises it by about 133 kHz; trim toward 939\.15 mm/);
  assert.equal(shown[1].text, 'Or correct element 5 and fit again.');
  assert.match(shown[2].text, /^With all elements, element 5 included: cut to 957\.59 mm/);
  // Two suspects, and the header line left out of the second table.
  const two = cut.advise(cols.join(' ') + '\n' + line(all) + '\n# without elements 5 and 8\n' + line(without), '');
  assert.match(two[0].text, /without elements 5 and 8, cut to 940\.30 mm/);
  // Without the second table: the one cut, plain.
  assert.deepEqual(plain(cut.advise(cols.join(' ') + '\n' + line(all)).map((s) => s.kind)), ['plain']);
  // The cut list as CSV: RFC 4180 records ending in CR LF, a point as the
  // decimal mark, the fit each row comes from.
  const csv = cut.listCsv(stdout);
  assert.equal(csv, [[...cols, 'fit'], [...all, 'all'], [...without, 'without 5']].map((r) => r.join(',')).join('\r\n') + '\r\n');
  assert.equal(cut.csv([['a,b', 'say "x"', 'two\nlines', 1.5]]), '"a,b","say ""x""","two\nlines",1.5\r\n');
});

test('the cut form\'s targets: several frequencies, one diameter or one each, a decimal comma', () => {
  const cases = [
    ['145', '8', ['--cut', '145', '8']],
    ['144,5 146', '8', ['--cut', '144.5', '8', '146', '8']],
    ['144; 145', '6 8', ['--cut', '144', '6', '145', '8']],
    ['', '8', /Enter the frequency/],
    ['145', ' ', /Enter the diameter/],
    ['144 145 146', '6 8', /3 frequencies and 2 diameters/],
  ];
  for (const [f, d, want] of cases) {
    const got = cut.targets(f, d);
    if (Array.isArray(want)) assert.deepEqual(plain(got.args), want, `${f} / ${d}`);
    else assert.match(got.error || '', want, `${f} / ${d}`);
  }
  // The native --cut takes what the form gives, several targets at once.
  const fit = runNative({table: sample});
  const files = {'PARNEW.DAT': fit.files['PARNEW.DAT'], 'FIT.JSON': fit.files['FIT.JSON']};
  const r = runNative({args: cut.targets('144,5 146', '8').args, files});
  assert.equal(r.status, 0);
  assert.deepEqual(plain(cut.tables(text(r.stdout))[0].rows.map((x) => x.f)), ['144.500', '146.000']);
});

test('the fit\'s rows as CSV carry FIT.JSON\'s rows under its member names', () => {
  const r = runNative({table: sample});
  const report = results.parseJson(r.files['FIT.JSON']);
  const lines = results.rowsCsv(report).split('\r\n');
  assert.equal(lines[0], Object.keys(contract.fitJsonRow).join(','));
  assert.equal(lines.length, report.rows.length + 2);
  assert.equal(lines[1].split(',')[2], String(report.rows[0][contract.fitJsonRow.length_mm]));
  assert.equal(results.pngShows('elemfit: FIT.PNG shows 0 of 6 elements; 1, 2 lie outside'), ' (it shows 0 of the 6 elements)');
});
