// The page's logic without a browser, against the native elemfit and the
// contract generated from the program's tables.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {contract, page, runNative, top, webDir} from './load.mjs';

const {elemfitTable: table, elemfitResults: results, elemfitCut: cut} = page;
const sample = fs.readFileSync(path.join(top, 'examples', 'ELEMENT.DAT'));
const text = (bytes) => new TextDecoder().decode(bytes);
// A value from the page's context as one of this one (deepEqual compares
// prototypes too).
const plain = (x) => JSON.parse(JSON.stringify(x));

// ---- the contract ---------------------------------------------------------
test('every contract name the page uses is in the contract', () => {
  const uses = {jsonKey: contract.fitJson, rowKey: contract.fitJsonRow};
  let count = 0;
  for (const f of fs.readdirSync(webDir).filter((n) => n.endsWith('.js'))) {
    const src = fs.readFileSync(path.join(webDir, f), 'utf8');
    for (const [alias, table] of Object.entries(uses)) {
      for (const m of src.matchAll(new RegExp(`\\b${alias}\\.(\\w+)`, 'g'))) {
        count++;
        assert.equal(table[m[1]], m[1], `${f}: ${alias}.${m[1]} is not in the program's table`);
      }
    }
  }
  assert.ok(count > 10, 'the page names FIT.JSON\'s members through the contract');
});

test('FIT.JSON carries the contract\'s format and members, in order', () => {
  const r = runNative({table: sample});
  const doc = JSON.parse(text(r.files['FIT.JSON']));
  assert.equal(doc[contract.fitJson.format], contract.fitJsonFormat);
  assert.deepEqual(Object.keys(doc), plain(Object.keys(contract.fitJson)));
  assert.deepEqual(Object.keys(doc.rows[0]), plain(Object.keys(contract.fitJsonRow)));
  const meta = /<metadata>\n([\s\S]*?)<\/metadata>/.exec(text(r.files['FIT.SVG']))[1];
  assert.deepEqual(meta.trim().split('\n').map((l) => l.split('=')[0]), plain(Object.keys(contract.svgMetadata)));
  const cutRun = runNative({args: ['--cut', '145', '6'], files: {'PARNEW.DAT': r.files['PARNEW.DAT'],
                                                                  'FIT.JSON': r.files['FIT.JSON']}});
  assert.deepEqual(text(cutRun.stdout).split('\n')[0].trim().split(/\s+/), plain(contract.cutColumns));
});

// ---- the loaded-file parser against the loader ----------------------------
// The rows the page takes as read (no unread note) must be the elements of
// the native run's FIT.JSON, value for value, and every unread row must
// come after them.
function compareWithLoader(name, bytes) {
  const r = runNative({table: bytes});
  const {rows} = table.parseFile(bytes);
  const notes = table.unreadNotes(rows, text(r.stderr), contract.notes.elementLine);
  const read = rows.filter((_, i) => !notes[i]);
  const lastRead = Math.max(0, ...read.map((x) => x.line));
  rows.forEach((x, i) => {
    if (notes[i]) assert.ok(x.line >= lastRead, `${name}: unread line ${x.line} before read line ${lastRead}`);
  });
  if (!r.files['FIT.JSON']) return r.status;
  const doc = JSON.parse(text(r.files['FIT.JSON']));
  const key = contract.fitJsonRow;
  assert.deepEqual(plain(read.map((x) => [Number(x.n), Number(x.d), Number(x.l), Number(x.f)])),
                   doc.rows.map((x) => [x[key.element], x[key.diameter_mm], x[key.length_mm], x[key.measured_mhz]]),
                   `${name}: the rows the page reads are not the loader's\n${JSON.stringify(rows)}\n${text(r.stderr)}`);
  return r.status;
}

test('the parser reads the loader corpus as the loader does', () => {
  const dir = path.join(top, 'tests', 'fuzz', 'corpus', 'loader');
  const names = fs.readdirSync(dir);
  assert.ok(names.length >= 5);
  for (const name of names) compareWithLoader(name, fs.readFileSync(path.join(dir, name)));
});

test('the parser reads generated tables as the loader does', () => {
  let seed = 12345;
  const rand = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  const num = (x) => x.toFixed(3).padStart(10);
  const oddities = [
    (l) => l.replace(/(\d)\.(\d)/, '$1,$2'),              // a comma
    () => '',                                               // a blank line
    () => ' 0',                                             // a terminator
    (l) => l + '\x1a',                                      // a Ctrl-Z
    (l) => l.replace(/\.(\d{3})/, '$1'),                   // an implied point
    (l) => l.slice(0, 12) + '\t' + l.slice(13),            // a tab
    (l) => l.replace(/\.000/, '.0E0'),                      // an exponent
  ];
  let fitted = 0;
  for (let t = 0; t < 60; t++) {
    const n = 2 + rand(7);
    const lines = [];
    for (let k = 1; k <= n; k++) {
      const d = [6, 8, 10, 12][rand(4)];
      const l = 300 + rand(1200) + rand(1000) / 1000;
      const f = 140000 / (l + 10) + rand(100) / 1000;
      let line = String(k).padStart(2) + num(d) + num(l) + num(f);
      if (rand(6) === 0) line = oddities[rand(oddities.length)](line);
      lines.push(line);
    }
    lines.push(' 0');
    const eol = rand(2) ? '\r\n' : '\n';
    const status = compareWithLoader(`table ${t}`, Buffer.from(lines.join(eol) + eol, 'latin1'));
    if (status === 0 || status === 3) fitted++;
  }
  assert.ok(fitted > 30, `only ${fitted} generated tables were fitted`);
});

// A note that points at a line the form does not show (a terminator, a
// blank line) is carried, in its own words, by the rows after that line;
// a byte-order mark is named on the row it spoils.
test('notes on lines the form does not show are given in words', () => {
  const lines = sample.toString('latin1').split('\n').filter((l) => l.trim() && !/^ 0/.test(l));
  const cases = [
    [lines.slice(0, 2).join('\n') + '\n 0\n' + lines.slice(2, 4).join('\n') + '\n',
     /^Not read: the table ends at line 3 of the file, a line the form does not show: the element number 0 ends the table; 2 lines after it that read as elements were not read/],
    [lines.slice(0, 2).join('\n') + '\n\n' + lines.slice(2, 3).join('\n') + '\n',
     /^Not read: the table ends at line 3 of the file, a line the form does not show: a blank line ends the table/],
  ];
  for (const [file, want] of cases) {
    const bytes = Buffer.from(file, 'latin1');
    const r = runNative({table: bytes});
    const {rows} = table.parseFile(bytes);
    const notes = table.unreadNotes(rows, text(r.stderr), contract.notes.elementLine);
    assert.deepEqual(Object.keys(notes), ['2', '3'].slice(0, rows.length - 2), text(r.stderr));
    for (const k of Object.keys(notes)) assert.match(notes[k].text, want);
  }
  const bom = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(lines.slice(0, 3).join('\n') + '\n', 'latin1')]);
  const r = runNative({table: bom});
  const {rows} = table.parseFile(bom);
  const notes = table.unreadNotes(rows, text(r.stderr), contract.notes.elementLine);
  assert.match(notes[0].text, /line 1: a UTF-8 byte-order mark \(bytes EF BB BF\) starts the file/);
  assert.match(notes[1].text, /^Not read: the table ends at line 1 \(see the note there\)\.$/);
});

// ---- the field writer -----------------------------------------------------
test('the field writer writes a value into its column or refuses it', () => {
  const [n, d] = table.COLS;
  const cases = [
    [d, '6', '     6.000'],
    [d, '-0.0', '     0.000'],
    [d, '999999.999', '999999.999'],
    [d, '-99999.999', '-99999.999'],
    [n, '7', ' 7'],
    [n, '', /element number is missing/],
    [n, '1.5', /whole number/],
    [n, '0', /would end the table/],
    [n, '100', /two columns/],
    [d, '', /diameter is missing/],
    [d, '6,5', '     6.500'],           // a phone keypad's decimal comma
    [d, '141,69', '   141.690'],
    [d, '1,480.5', /comma beside a point/],
    [d, '1,4,8', /comma/],
    [d, '6,5004', /4 decimals/],
    [d, '1e3', /exponent/],
    [d, 'abc', /not a number: "abc"/],
    [d, '.', /not a number/],
    [d, '6.0004', /4 decimals; its column keeps three/],
    [d, '1000000', /too wide/],
    [d, '-100000', /too wide .*-99999\.999/],
  ];
  for (const [col, input, want] of cases) {
    const got = table.fieldText(col, input);
    if (typeof want === 'string') assert.deepEqual(plain(got), {text: want}, `${col.name} ${JSON.stringify(input)}`);
    else assert.match(got.error || '', want, `${col.name} ${JSON.stringify(input)}`);
  }
});

// ---- the status words -----------------------------------------------------
test('every status of the program has its words, from the contract', () => {
  for (const [what, statuses] of [['fit', contract.runStatuses], ['cut', contract.cutStatuses]]) {
    assert.ok(statuses.length >= 3);
    for (const s of statuses) {
      const r = {status: s.status, stdout: new TextEncoder().encode('*ERR* KO-09 x\nlast line\n'),
                 stderr: new TextEncoder().encode('a note\n'), files: {}, picture: null, error: null};
      const w = results.statusWords(r, what);
      assert.ok(w.head.includes(`(exit status ${s.status})`), `${what} ${s.status}: ${w.head}`);
      assert.ok(w.head.toLowerCase().includes(s.meaning.toLowerCase()), `${what} ${s.status}: ${w.head}`);
      // --cut's 4 and 5 give lengths with a caveat.
      const lengthsWithCaveat = what === 'cut' && ['suspects', 'unchecked'].includes(s.name);
      assert.equal(w.cls, s.status === 0 ? 'ok' : lengthsWithCaveat ? 'warn' : 'bad', `${what} ${s.status}`);
    }
  }
  const stopped = results.statusWords({status: -1, error: 'the run took longer than 1 s and was stopped'}, 'fit');
  assert.match(stopped.head, /did not run: .*was stopped/);
  assert.match(results.statusWords({status: 99, error: null, stdout: new Uint8Array(0),
                                    stderr: new Uint8Array(0)}, 'fit').head, /exit status 99/);
});

test('the words of real runs: a fit, a refusal, a fatal diagnostic and a suspect', () => {
  const ok = runNative({table: sample});
  assert.match(results.statusWords(ok, 'fit').head, /fit is complete \(exit status 0\)\.$/);
  const report = results.parseJson(ok.files['FIT.JSON']);
  const okVerdict = results.verdict(ok, report);
  assert.match(okVerdict.head, /^9 rods fitted; RMS error 0\.\d{3} MHz\.$/);
  // The program's own words are in the details, nothing lost.
  assert.ok(okVerdict.details.some((l) => /^p1 = 0\.1317\d m, standard error/.test(l)), okVerdict.details.join('\n'));
  assert.ok(okVerdict.details.some((l) => /\(exit status 0\)/.test(l)));
  assert.ok(![okVerdict.head, ...okVerdict.lines].some((l) => /exit status|p1 =|KO-/.test(l)));

  const order = runNative({table: Buffer.from(sample.toString().replace(' 3     8.000', ' 4     8.000'))});
  assert.equal(order.status, 2);
  assert.match(results.statusWords(order, 'fit').head,
               /refused the table \(exit status 2\): Elements not in correct order in ELEMENT\.DAT!/);
  assert.match(results.verdict(order, null).head, /^The table was not fitted: Elements not in correct order/);
  const empty = runNative({table: ' 0\n'});
  assert.match(results.statusWords(empty, 'fit').head, /\(exit status 1\): \*ERR\* KO-01/);
  const emptyVerdict = results.verdict(empty, results.parseJson(empty.files['FIT.JSON']));
  assert.doesNotMatch(emptyVerdict.head, /KO-|exit status/);
  assert.match(emptyVerdict.details.join('\n'), /KO-01/);

  const typo = runNative({table: Buffer.from(sample.toString().replace('   147.787', '   174.787'))});
  const typoReport = results.parseJson(typo.files['FIT.JSON']);
  const v = results.verdict(typo, typoReport);
  assert.equal(v.cls, 'warn');
  assert.equal(v.head, '9 rods fitted; element 4 looks wrong: check before you cut.');
  const unconverged = results.verdict({status: 3, error: null, stdout: new Uint8Array(0), stderr: new Uint8Array(0)},
                                      {...typoReport, [contract.fitJson.converged]: false, [contract.fitJson.outliers]: [2, 5]});
  assert.equal(unconverged.head, 'The fit did not converge: do not cut from it.');
  assert.equal(unconverged.cls, 'bad');
  const two = results.verdict(typo, {...typoReport, [contract.fitJson.outliers]: [2, 5]});
  assert.equal(two.head, '9 rods fitted; elements 2 and 5 look wrong: check before you cut.');
  assert.ok(v.lines.some((l) => /^Suspect: element 4 \(measured 174\.787 MHz, the model gives/.test(l)), v.lines.join('\n'));
  const rows = table.parseFile(typo.files['ELEMENT.DAT']).rows;
  assert.deepEqual(plain(Object.keys(results.suspectNotes(rows, typoReport, {}))), ['3']);
});

test('a model that does not fit the table is said in the verdict, not shown as a clean fit', () => {
  // The sample's rods are not bare rods: the rod law's check fires on them.
  const rod = runNative({table: sample, args: ['--model', 'rod']});
  assert.equal(rod.status, 0);
  const v = results.verdict(rod, results.parseJson(rod.files['FIT.JSON']));
  assert.equal(v.cls, 'warn');
  assert.match(v.head, /^9 rods fitted, but the model does not fit them well: cut only inside/);
  assert.ok(v.lines.some((l) => /^Model check: The model's .* does not fit these rods \(A would be .*with --model empirical the RMS error would be 0\.\d{3} MHz\.$/.test(l)),
            v.lines.join('\n'));
  // Under the empirical model the sample's check stays quiet.
  const ok = runNative({table: sample});
  assert.ok(!results.verdict(ok, results.parseJson(ok.files['FIT.JSON'])).lines.some((l) => /^Model check/.test(l)));
});

// ---- the cut in words -----------------------------------------------------
test('the cut in words, for every kind of row', () => {
  const fit = runNative({table: sample});
  const files = {'PARNEW.DAT': fit.files['PARNEW.DAT'], 'FIT.JSON': fit.files['FIT.JSON']};
  const r = runNative({args: ['--cut', '145', '6', '200', '10'], files});
  assert.equal(r.status, 0);
  const out = text(r.stdout);
  const [, l, low, high] = out.split('\n')[1].trim().split(/\s+/).slice(1);
  const words = cut.sentences(out);
  assert.equal(words.length, 2);
  assert.match(words[0], new RegExp(`^145\\.000 MHz on 6\\.000 mm: cut to ${high} mm, measure(; each millimetre you take `
    + `off raises it by about \\d+ kHz)?; trim toward ${l} mm \\(95 % interval ${low} to ${high} mm\\)\\.$`));
  assert.match(results.statusWords(r, 'cut').head, /lengths are computed from a converged fit .*\(exit status 0\)\./i);

  // Beyond the table's reach: no interval, with the reason from standard
  // error in the sentence.
  const beyond = runNative({args: ['--cut', '145', '20'], files});
  assert.equal(beyond.status, 0);
  const [far] = cut.sentences(text(beyond.stdout), text(beyond.stderr));
  assert.match(far, /^145\.000 MHz on 20\.000 mm: length [\d.]+ mm, but no long end of the 95 % interval: the table's diameters are 6\.000 to 16\.000 mm, .* --model rod[;.] [Ww]ith no interval, measure one rod near the target first/);
  assert.equal(far.split(contract.cutRuleNoInterval.slice(1)).length, 2, 'the advice once');
  // Without FIT.JSON: status 5, lengths with a caveat.
  const bare = runNative({args: ['--cut', '145', '6'], files: {'PARNEW.DAT': fit.files['PARNEW.DAT']}});
  assert.equal(bare.status, 5);
  const caveat = results.statusWords(bare, 'cut');
  assert.equal(caveat.cls, 'warn');
  assert.match(caveat.head, /^Lengths given, but unchecked: .*\(exit status 5\)\.$/);
  assert.match(cut.sentences(text(bare.stdout), text(bare.stderr))[0], /no long end of the 95 % interval: no FIT\.JSON of this fit gives the scatter; with no interval, .*\(3 % long: 920\.79 mm\)\.$/);

  const header = contract.cutColumns.join(' ');
  const row = (v) => v.join(' ');
  const cases = [
    [['1.000', '2.000', 'n/a', 'n/a', 'n/a'], '1.000 MHz on 2.000 mm: no length (the reason is in the notes).'],
    [['1.000', '2.000', '3.00', 'n/a', 'n/a'], /length 3\.00 mm, but no long end of the 95 % interval \(the reason/],
    [['1.000', '2.000', '3.00', 'n/a', '4.00'], /cut to 4\.00 mm, measure; trim toward 3\.00 mm \(the interval has no lower end/],
    [['1.000', '2.000', '3.00', '2.00', 'n/a'], /no long end of the 95 % interval \(its lower end is 2\.00 mm\)/],
  ];
  for (const [values, want] of cases) {
    const full = values.concat(contract.cutColumns.slice(5).map(() => 'n/a'));
    const [s] = cut.sentences(`${header}\n${row(full)}\n`);
    if (typeof want === 'string') assert.equal(s, want); else assert.match(s, want);
  }
  // The trim rate in the sixth column; with a suspect, the second table
  // from the fit without it, its rows named so (six rods near 950 mm, one
  // length typed 913.5 for 931.5).
  const [all] = cut.tables(out);
  assert.equal(all.without, null);
  assert.equal(all.rows[0].trim, '132.6');
  const rods = [[4, 955.0, 145.624], [6, 962.5, 143.119], [8, 913.5, 146.042],
    [10, 948.0, 142.765], [12, 944.5, 142.325], [6, 975.0, 141.531]];
  const dat = rods.map(([d, l, f], i) => `${String(i + 1).padStart(2)}${d.toFixed(3).padStart(10)}`
    + `${l.toFixed(3).padStart(10)}${f.toFixed(3).padStart(10)}\r\n`).join('');
  const typed = runNative({table: Buffer.from(dat)});
  const typedFiles = {'PARNEW.DAT': typed.files['PARNEW.DAT'], 'FIT.JSON': typed.files['FIT.JSON']};
  const suspect = runNative({args: ['--cut', '145', '8'], files: typedFiles});
  assert.equal(suspect.status, 4);
  const both = cut.tables(text(suspect.stdout));
  assert.deepEqual(plain(both.map((t) => t.without)), [null, [3]]);
  assert.equal(both[1].rows[0].l, '939.15');
  assert.deepEqual(plain([both[1].rows[0].low, both[1].rows[0].high]), ['938.26', '940.04']);
  const said = cut.sentences(text(suspect.stdout), text(suspect.stderr));
  // The cut without the suspect first, the way to mend it, then the cut
  // with every element.
  assert.equal(said.length, 3);
  assert.match(said[0], /^145\.000 MHz on 8\.000 mm: without element 3, cut to 940\.04 mm, measure; each millimetre you take off raises it by about 133 kHz; trim toward 939\.15 mm \(95 % interval 938\.26 to 940\.04 mm\)\.$/);
  assert.equal(said[1], 'Or correct element 3 and fit again.');
  assert.match(said[2], /^With all elements, element 3 included: cut to /);

  const refused = runNative({args: ['--cut', 'x', '6'], files});
  assert.match(results.statusWords(refused, 'cut').head, /^elemfit --cut refused \(exit status 2\): .*x/);
  assert.equal(cut.refusal(null, null, null).startsWith('Fit first'), true);
  assert.match(cut.refusal(fit, new Uint8Array([1]), new Uint8Array([2])), /changed since the last fit/);
});

// A rod fit's cut reads the rod fit's FIT.JSON and PARROD.DAT, never a
// PARNEW.DAT; the verdict names the model.
test('the cut of a rod fit runs on that fit\'s files, and the result names its model', () => {
  const [empirical, rod] = contract.models;
  const fit = runNative({table: sample, args: ['--model', rod]});
  assert.equal(fit.status, 0);
  const [parnew, parrod] = contract.modelFiles;
  assert.equal(fit.files[parnew], undefined);
  assert.equal(cut.parameterFile(fit), parrod);
  const files = cut.files(fit);
  assert.deepEqual(Object.keys(files).sort(), ['FIT.JSON', parrod]);
  const r = runNative({args: ['--cut', '145', '8'], files});
  assert.equal(r.status, 0, text(r.stderr));
  // The same cut as in the fit's own folder, where FIT.JSON names the rod law.
  const there = runNative({table: sample, args: ['--model', rod]});
  assert.deepEqual(r.stdout, runNative({args: ['--cut', '145', '8'], files: {...there.files}}).stdout);
  // A stale PARNEW.DAT beside them changes nothing: --cut reads FIT.JSON's model.
  const stale = runNative({table: sample}).files[parnew];
  assert.deepEqual(runNative({args: ['--cut', '145', '8'], files: {...files, [parnew]: stale}}).stdout, r.stdout);
  const v = results.verdict(fit, results.parseJson(fit.files['FIT.JSON']));
  assert.ok(v.lines.includes(`Fitted with the rod law for bare rods in free space (elemfit --model ${rod}); its parameters `
    + `are in ${parrod}.`), v.lines.join('\n'));
  const plainFit = runNative({table: sample});
  assert.equal(cut.parameterFile(plainFit), parnew);
  assert.ok(results.verdict(plainFit, results.parseJson(plainFit.files['FIT.JSON'])).lines
    .includes(`Fitted with the empirical model of your own setup; its parameters are in ${parnew}.`));
  assert.equal(contract.models.indexOf(empirical), 0);
  // The model chosen since the fit is not the fit's: no cut until Fit.
  assert.match(cut.refusal(fit, sample, sample, rod, empirical), /model has changed since the last fit/);
  assert.equal(cut.refusal(fit, sample, sample, rod, rod), '');
});

// ---- the chart's SVG: only what the program writes --------------------------
test('the chart keeps only FIT.SVG\'s own elements and attributes', () => {
  const NS = 'http://www.w3.org/2000/svg';
  // A parsed SVG as the DOM gives it, and a document that builds copies.
  const el = (name, attrs = {}, children = [], ns = NS) => ({
    nodeType: 1, localName: name, namespaceURI: ns,
    attributes: Object.entries(attrs).map(([k, v]) => ({name: k, value: v, namespaceURI: k.includes(':') ? 'x' : null})),
    childNodes: children.map((c) => (typeof c === 'string' ? {nodeType: 3, data: c} : c)),
  });
  const doc = {
    createElementNS: (ns, name) => ({name, attrs: {}, children: [],
                                     setAttribute(k, v) { this.attrs[k] = v; }, appendChild(c) { this.children.push(c); }}),
    createTextNode: (data) => ({text: data}),
  };
  const svg = el('svg', {width: '900', viewBox: '0 0 900 640', onload: 'alert(1)', style: 'background:url(http://x/)'}, [
    el('title', {}, ['elemfit: frequency error']),
    el('script', {}, ['alert(2)']),
    el('foreignObject', {}, [el('div', {}, ['html'], 'http://www.w3.org/1999/xhtml')]),
    el('g', {'class': 'marker', 'data-element': '4', 'transform': 'translate(10.5,-3)', 'onclick': 'x()'}, [
      el('title', {}, ['element 4 <b>']),
      el('circle', {r: '4', fill: 'url(#p)', stroke: '#000', href: 'javascript:x()'}),
      el('a', {href: 'https://x/'}, [el('rect', {width: '9'})]),
      el('path', {'d': 'M 1 2 L 3.5 -4 Z', 'xlink:href': 'http://x/', 'stroke-width': '1.5'}),
    ]),
    el('rect', {fill: 'red'}, [], 'http://example.com/other'),
    el('text', {'x': '1', 'font-style': 'italic', 'fill': 'expression(alert(1))', 'text-anchor': 'end'}, ['p1 = 0.13']),
  ]);
  const kept = JSON.parse(JSON.stringify(results.cleanSvg(svg, doc)));
  assert.deepEqual(kept, {name: 'svg', attrs: {width: '900', viewBox: '0 0 900 640'}, children: [
    {name: 'title', attrs: {}, children: [{text: 'elemfit: frequency error'}]},
    {name: 'g', attrs: {'class': 'marker', 'data-element': '4', 'transform': 'translate(10.5,-3)'}, children: [
      {name: 'title', attrs: {}, children: [{text: 'element 4 <b>'}]},
      {name: 'circle', attrs: {r: '4', stroke: '#000'}, children: []},
      {name: 'path', attrs: {'d': 'M 1 2 L 3.5 -4 Z', 'stroke-width': '1.5'}, children: []},
    ]},
    {name: 'text', attrs: {'x': '1', 'font-style': 'italic', 'text-anchor': 'end'}, children: [{text: 'p1 = 0.13'}]},
  ]});
  assert.equal(results.cleanSvg(el('svg', {}, [], 'http://example.com/'), doc), null);
});
